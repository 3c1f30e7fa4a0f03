/*
 * Turns the bytes of a file into document text and back. DecodeXmlFile settles the encoding in a
 * fixed order: a byte-order mark first, then a name from the XML declaration or an HTML meta
 * Content-Type in the first kHeadBytes bytes, then a UTF-8 validity test with Windows-1252 as the
 * fallback. It drops NUL units along the way. EncodeXmlFile works the other way from the
 * document's own declaration, and both directions use DeclaredEncoding and the same tolerant
 * attribute scanner, so a saved file can be read back by its mark or its declaration.
 */
#include "files/xml_file_codec.h"

#include <cstring>

#include "files/encoding.h"

namespace rodent {
namespace {

// Only this many leading bytes (code units when encoding) are searched for a declaration or meta
// charset.
constexpr size_t kHeadBytes = 1024;

inline bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Lowers A–Z only, so names such as "charset" match in any ASCII case while other letters must
// match exactly.
inline char16_t LowerAscii(char16_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Reads the attributes of the tag text `tag` (after its name, up to its end) and
// calls `fn(name, value)` for each; stops early when `fn` returns true.
template <typename Fn>
bool ForEachAttribute(std::u16string_view tag, Fn fn) {
  // The scan is tolerant: a name without '=' is passed with an empty value, an unquoted value runs
  // to the next blank, and an unclosed quote takes the rest of the tag; e.g. ` a=1 b="x` yields
  // (a, 1) and (b, x).
  size_t i = 0;
  const size_t n = tag.size();
  while (i < n) {
    while (i < n && (IsBlank(tag[i]) || tag[i] == '/')) ++i;
    const size_t nb = i;
    while (i < n && !IsBlank(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
    const std::u16string_view name = tag.substr(nb, i - nb);
    while (i < n && IsBlank(tag[i])) ++i;
    std::u16string_view value;
    if (i < n && tag[i] == '=') {
      ++i;
      while (i < n && IsBlank(tag[i])) ++i;
      if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
        const char16_t q = tag[i++];
        const size_t vb = i;
        while (i < n && tag[i] != q) ++i;
        value = tag.substr(vb, i - vb);
        if (i < n) ++i;
      } else {
        const size_t vb = i;
        while (i < n && !IsBlank(tag[i])) ++i;
        value = tag.substr(vb, i - vb);
      }
    }
    if (name.empty()) {
      // A value with no name (as in ` =x`) is consumed and dropped; when nothing was consumed,
      // stepping forward ensures the loop ends.
      if (i == nb) ++i;  // a stray character: step over it
      continue;
    }
    if (fn(name, value)) return true;
  }
  return false;
}

// The charset named by an HTML `meta http-equiv="Content-Type"` in `head`.
std::u16string MetaCharset(std::u16string_view head) {
  // Only tags spelt `<meta` plus a blank, in any letter case, are read; their attributes run to
  // the next '>' or to the end of the head, so a tag cut off by the head limit is still read.
  size_t pos = 0;
  while (pos < head.size()) {
    const size_t lt = head.find(u'<', pos);
    if (lt == std::u16string_view::npos) break;
    pos = lt + 1;
    // The length test guards head[lt + 5] before it is read.
    if (lt + 5 >= head.size() || !EqualsNoCase(head.substr(lt + 1, 4), u"meta") ||
        !IsBlank(head[lt + 5]))
      continue;
    size_t gt = head.find(u'>', lt);
    if (gt == std::u16string_view::npos) gt = head.size();
    const std::u16string_view attrs = head.substr(lt + 5, gt - (lt + 5));
    bool content_type = false;
    std::u16string_view content;
    ForEachAttribute(attrs, [&](std::u16string_view name, std::u16string_view value) {
      // Both attributes are gathered before the test, so their order in the tag does not matter.
      if (EqualsNoCase(name, u"http-equiv")) content_type = EqualsNoCase(value, u"content-type");
      if (EqualsNoCase(name, u"content")) content = value;
      return false;
    });
    if (!content_type) continue;
    // `charset=` may appear anywhere in content; e.g. `text/html; charset= ISO-8859-1;x` gives
    // ISO-8859-1 (leading blanks skipped, stopping at ';' or a blank). A Content-Type meta without
    // a charset leaves the search to the next meta.
    for (size_t i = 0; i + 8 <= content.size(); ++i) {
      if (!EqualsNoCase(content.substr(i, 8), u"charset=")) continue;
      size_t b = i + 8;
      while (b < content.size() && IsBlank(content[b])) ++b;
      size_t e = b;
      while (e < content.size() && content[e] != ';' && !IsBlank(content[e])) ++e;
      return std::u16string(content.substr(b, e - b));
    }
  }
  return {};
}

}  // namespace

std::u16string DeclaredEncoding(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // The declaration must open the text (after blanks) with `<?xml` and a blank, so
  // `<?xml-stylesheet` is not taken; without `?>` the rest of the text is scanned.
  if (text.substr(i, 5) != u"<?xml" || i + 5 >= text.size() || !IsBlank(text[i + 5])) return {};
  const size_t end = text.find(u"?>", i + 5);
  const std::u16string_view decl =
      text.substr(i + 5, end == std::u16string_view::npos ? std::u16string_view::npos : end - (i + 5));
  std::u16string found;
  ForEachAttribute(decl, [&](std::u16string_view name, std::u16string_view value) {
    // Only the first attribute named exactly `encoding` (case-sensitive) counts.
    if (name != u"encoding") return false;
    found.assign(value);
    return true;
  });
  return found;
}

DecodedXmlFile DecodeXmlFile(std::string_view bytes) {
  DecodedXmlFile out;
  auto starts = [&](const char* mark, size_t len) {
    return bytes.size() >= len && std::memcmp(bytes.data(), mark, len) == 0;
  };
  int code_page = 0;
  std::string_view body = bytes;
  // The four-byte UTF-32 marks are tested before the two-byte UTF-16 ones, because FF FE 00 00
  // also begins with the UTF-16LE mark. After a UTF-8 mark the body is decoded as UTF-8 with no
  // validity test.
  if (starts("\xEF\xBB\xBF", 3)) {
    out.encoding = "UTF-8";
    code_page = kCodePageUtf8;
    out.had_bom = true;
    body.remove_prefix(3);
  } else if (starts("\xFF\xFE\0\0", 4) || starts("\0\0\xFE\xFF", 4)) {
    // UTF-32 (as this program writes it for a document that declares it).
    const bool big_endian = bytes[0] == '\0';
    out.encoding = big_endian ? "UTF-32BE" : "UTF-32LE";
    out.code_unit_size = 4;
    out.had_bom = true;
    body.remove_prefix(4);
    // Zero units are dropped after decoding, as NUL bytes are on the other paths.
    std::u16string text = DecodeCodePage(body, big_endian ? kCodePageUtf32Be : kCodePageUtf32Le);
    out.text.reserve(text.size());
    for (char16_t u : text) {
      if (u != 0) out.text += u;
    }
    return out;
  } else if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
    const bool big_endian = bytes[0] == '\xFE';
    out.encoding = big_endian ? "UTF-16BE" : "UTF-16LE";
    out.code_unit_size = 2;
    out.had_bom = true;
    body.remove_prefix(2);
    const size_t units = body.size() / 2;  // an odd last byte is half a character: dropped
    out.text.reserve(units);
    for (size_t k = 0; k < units; ++k) {
      const auto b0 = static_cast<unsigned char>(body[2 * k]);
      const auto b1 = static_cast<unsigned char>(body[2 * k + 1]);
      // Byte pairs are joined in the mark's order: 41 00 in UTF-16LE and 00 41 in UTF-16BE both
      // give U+0041.
      const char16_t u = big_endian ? static_cast<char16_t>((b0 << 8) | b1)
                                    : static_cast<char16_t>((b1 << 8) | b0);
      if (u != 0) out.text += u;
    }
    // A surrogate pair cut off at the end.
    if (!out.text.empty() && out.text.back() >= 0xD800 && out.text.back() <= 0xDBFF) {
      out.text.pop_back();
    }
    return out;
  } else {
    // The head is read as UTF-8 only to find an encoding name; the whole body is decoded
    // separately below.
    const std::u16string head = DecodeUtf8(bytes.substr(0, kHeadBytes));
    std::u16string name = DeclaredEncoding(head);
    if (name.empty()) name = MetaCharset(head);
    if (!name.empty()) {
      code_page = CodePageOfName(name);
      // A name the converter does not know falls back to kCodePageAnsi, the page used below for
      // windows-1252, and the name is still recorded as written.
      if (code_page == 0) code_page = kCodePageAnsi;
      if (IsWideCodePage(code_page)) {
        code_page = 0;  // the head read fine as 8-bit text: the name is wrong
      } else {
        out.encoding.assign(name.begin(), name.end());
      }
    }
  }

  // NUL bytes are removed wherever they occur.
  std::string cleaned;
  // NULs are removed before the UTF-8 test so they neither fail it nor reach the text. The copy is
  // made only when a NUL exists; `cleaned` must outlive the decode, since `body` then views it.
  if (body.find('\0') != std::string_view::npos) {
    cleaned.reserve(body.size());
    for (char c : body) {
      if (c != '\0') cleaned += c;
    }
    body = cleaned;
  }

  if (code_page == 0) {
    bool multibyte = false;
    // With no usable name, the whole body decides: valid UTF-8 is read as UTF-8, anything else as
    // windows-1252.
    if (IsValidUtf8(body, multibyte)) {
      code_page = kCodePageUtf8;
      out.encoding = "UTF-8";
    } else {
      code_page = kCodePageAnsi;
      out.encoding = "windows-1252";
    }
  }
  out.text = DecodeCodePage(body, code_page);
  return out;
}

std::string EncodeXmlFile(std::u16string_view text) {
  // As on reading, only the first kHeadBytes code units are searched for the declaration.
  const std::u16string name = DeclaredEncoding(text.substr(0, kHeadBytes));
  int code_page = kCodePageUtf8;
  if (!name.empty()) {
    code_page = CodePageOfName(name);
    if (code_page == 0) code_page = kCodePageAnsi;
  }
  std::string bom;
  // Marks are written only for the four wide pages, the same marks DecodeXmlFile recognizes; a
  // wide file without one would be read as 8-bit text, because wide names in the head are ignored
  // there.
  if (code_page == kCodePageUtf16Le) bom = "\xFF\xFE";
  if (code_page == kCodePageUtf16Be) bom = "\xFE\xFF";
  if (code_page == kCodePageUtf32Le) bom = std::string("\xFF\xFE\0\0", 4);
  if (code_page == kCodePageUtf32Be) bom = std::string("\0\0\xFE\xFF", 4);
  return bom + EncodeCodePage(text, code_page);
}

}  // namespace rodent
