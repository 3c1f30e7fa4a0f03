// libFuzzer target for the XML reader and writer.
//
// The first byte chooses how the rest is used:
//   even: as the bytes of a file, through the file decoding (byte-order marks,
//         declared encodings, the UTF-8 test, NUL removal) and the parser;
//   odd:  as UTF-16 text (pairs of bytes) handed straight to SetText.
// Then every element is visited and its attributes read, the document is
// extended, and when the input was well formed the extended document's index
// must match a fresh parse of its text. Finally the text is encoded for saving.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/xml_document.h"
#include "files/xml_file_codec.h"

using rodent::XmlDocument;

namespace {

std::vector<std::u16string> Walk(XmlDocument& d) {
  std::vector<std::u16string> out;
  d.ResetCursor();
  for (;;) {
    if (d.FindNext()) {
      out.emplace_back(d.ElementText());
      out.back() += u'|';
      out.back() += d.Attribute(u"v");
      d.EnterElement();
      continue;
    }
    if (!d.LeaveElement()) break;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::u16string text;
  if ((mode & 1) == 0) {
    text = rodent::DecodeXmlFile(rest).text;
  } else {
    text.resize(rest.size() / 2);
    for (size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char16_t>(static_cast<uint8_t>(rest[2 * i]) |
                                      (static_cast<uint8_t>(rest[2 * i + 1]) << 8));
    }
  }

  XmlDocument doc;
  const bool well_formed = doc.SetText(text);

  // Read everything: names, element texts, a few attributes, entity decoding.
  size_t visited = 0;
  for (;;) {
    if (doc.FindNext()) {
      ++visited;
      (void)doc.TagName();
      (void)doc.Attribute(u"v");
      (void)doc.Attribute(u"name");
      (void)doc.HasAttribute(u"x");
      doc.EnterElement();
      continue;
    }
    if (!doc.LeaveElement()) break;
  }

  // Extend it: attributes and elements at places picked by the input bytes.
  doc.ResetCursor();
  const std::u16string value = u"<&>\"'" + text.substr(0, 16);
  for (size_t i = 1; i < size && i < 64; ++i) {
    switch (data[i] % 6) {
      case 0: doc.FindNext(); break;
      case 1: doc.EnterElement(); break;
      case 2: doc.LeaveElement(); break;
      case 3: doc.AppendElement(u"n"); break;
      case 4: doc.SetAttribute(u"v", value); break;
      case 5: doc.SetAttribute(u"w", static_cast<long long>(data[i])); break;
    }
  }
  if (well_formed) {
    XmlDocument fresh;
    fresh.SetText(doc.Text());
    if (Walk(doc) != Walk(fresh)) std::abort();  // the index drifted from the text
  }

  // Saving: encode in the declared encoding.
  (void)rodent::EncodeXmlFile(doc.Text());
  (void)XmlDocument::DecodeEntities(text);
  return 0;
}
