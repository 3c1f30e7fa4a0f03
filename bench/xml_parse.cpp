// XML parse time: our XmlDocument against pugixml on a generated 1 MB document
// and on the shipped configuration and description files.
//
//   parse: text already in memory (ours: UTF-16 SetText; pugixml: UTF-8 buffer)
//   load:  file bytes to a navigable document (ours: decoding + parse)
//   read:  visit every element and read five of its attributes (ours decodes
//          attributes when asked, pugixml while parsing: compare parse + read)
//   file:  LoadFile / load_file of the shipped files (file system included)
//
// Prints one human line per measurement and "RESULT name=value ..." lines.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "files/xml_document.h"
#include "files/xml_file_codec.h"
#include "platform/paths.h"

#ifdef RODENT_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Best of `runs` timings, in microseconds.
double BestMicros(int runs, const std::function<void()>& fn) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    fn();
    const auto t1 = Clock::now();
    best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  return best;
}

// A profile-and-macro-like document of about `bytes` bytes.
std::string GenerateDocument(size_t bytes) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profiles>\r\n";
  int p = 0;
  while (s.size() < bytes) {
    s += "<profile name=\"Profile " + std::to_string(++p) + " &amp; more\" app=\"\" status=\"0\">\r\n";
    s += "<!-- profile " + std::to_string(p) + " -->\r\n<keyitems>\r\n";
    for (int k = 0; k < 9; ++k) {
      s += "<item key_code=\"" + std::to_string(k) + "\" macro_type=\"2\" macro_value=\"" +
           std::to_string(4 + k) + "\" macro_value2=\"1\" macro_value3=\"0\" macro_desc=\"Ctrl + &lt;" +
           std::to_string(k) + "&gt; \xE2\x82\xAC\"/>\r\n";
    }
    s += "</keyitems>\r\n<macro name=\"Macro\" play_type=\"1\">\r\n";
    for (int e = 0; e < 12; ++e) {
      s += "<event type=\"" + std::to_string(2 + e % 2) + "\" value=\"65\" timestamp=\"" +
           std::to_string(e * 10) + "\">A key</event>\r\n";
    }
    s += "</macro>\r\n</profile>\r\n";
  }
  s += "</profiles>\r\n";
  return s;
}

size_t ReadAllOurs(rodent::XmlDocument& d) {
  size_t total = 0;
  d.ResetCursor();
  static const char16_t* const kNames[] = {u"name", u"key_code", u"macro_desc", u"value", u"timestamp"};
  for (;;) {
    if (d.FindNext()) {
      for (const char16_t* n : kNames) total += d.Attribute(n).size();
      d.EnterElement();
      continue;
    }
    if (!d.LeaveElement()) break;
  }
  return total;
}

#ifdef RODENT_HAVE_PUGIXML
size_t ReadAllPugi(const pugi::xml_document& d) {
  size_t total = 0;
  static const char* const kNames[] = {"name", "key_code", "macro_desc", "value", "timestamp"};
  struct Walker : pugi::xml_tree_walker {
    size_t* total;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() == pugi::node_element) {
        for (const char* a : kNames) *total += std::char_traits<char>::length(n.attribute(a).value());
      }
      return true;
    }
  } w;
  w.total = &total;
  const_cast<pugi::xml_document&>(d).traverse(w);
  return total;
}
#endif

void Report(const char* what, double ours, double pugi) {
  if (pugi > 0) {
    std::printf("%-28s ours %9.1f us   pugixml %9.1f us   ratio %.2f\n", what, ours, pugi, ours / pugi);
    std::printf("RESULT name=%s ours_us=%.1f pugixml_us=%.1f ratio=%.3f\n", what, ours, pugi, ours / pugi);
  } else {
    std::printf("%-28s ours %9.1f us\n", what, ours);
    std::printf("RESULT name=%s ours_us=%.1f\n", what, ours);
  }
}

}  // namespace

int main() {
  // Keep freed memory in the heap: otherwise every 1 MB buffer a parser frees
  // goes back to the kernel and its next run pays fresh page faults, which on a
  // virtual machine can cost more than the parse and swamps what is compared.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const std::string utf8 = GenerateDocument(1 << 20);
  const std::u16string text = rodent::FromUtf8(utf8);
  std::printf("generated document: %zu bytes, %zu UTF-16 units\n", utf8.size(), text.size());
  const int runs = 30;
  volatile size_t sink = 0;

  rodent::XmlDocument ours;
  const double parse_ours = BestMicros(runs, [&] { sink = sink + ours.SetText(text); });
  const double load_ours = BestMicros(runs, [&] {
    sink = sink + ours.SetText(rodent::DecodeXmlFile(utf8).text);
  });
  ours.SetText(text);
  const double read_ours = BestMicros(runs, [&] { sink = sink + ReadAllOurs(ours); });
  double parse_pugi = 0, load_pugi = 0, read_pugi = 0;
#ifdef RODENT_HAVE_PUGIXML
  pugi::xml_document pugi_doc;
  parse_pugi = BestMicros(runs, [&] {
    sink = sink + static_cast<bool>(pugi_doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default,
                                                           pugi::encoding_utf8));
  });
  load_pugi = BestMicros(runs, [&] {
    sink = sink + static_cast<bool>(pugi_doc.load_buffer(utf8.data(), utf8.size()));
  });
  read_pugi = BestMicros(runs, [&] { sink = sink + ReadAllPugi(pugi_doc); });
#endif
  Report("parse_1mb", parse_ours, parse_pugi);
  Report("load_1mb", load_ours, load_pugi);
  Report("read_attributes_1mb", read_ours, read_pugi);
  // What a reader of a file pays in all: parse, then read what it needs.
  Report("parse_and_read_1mb", parse_ours + read_ours, parse_pugi + read_pugi);

  // The shipped files, next to the executable (build/bin holds a copy of data/).
  const std::string folder = rodent::ProgramFolder();
  const std::vector<std::string> files = {folder + "config.xml", folder + "device/rodent_pro_wireless.xml",
                                          folder + "device/rodent_swift_8k.xml"};
  double file_ours = 0, file_pugi = 0;
  for (const std::string& f : files) {
    rodent::XmlDocument d;
    if (!d.LoadFile(f)) {
      std::printf("cannot load %s (%s)\n", f.c_str(), d.LastResult().c_str());
      return 1;
    }
    file_ours += BestMicros(200, [&] { sink = sink + d.LoadFile(f); });
#ifdef RODENT_HAVE_PUGIXML
    pugi::xml_document p;
    file_pugi += BestMicros(200, [&] { sink = sink + static_cast<bool>(p.load_file(f.c_str())); });
#endif
  }
  Report("shipped_files", file_ours, file_pugi);
  return sink == 12345 ? 1 : 0;
}
