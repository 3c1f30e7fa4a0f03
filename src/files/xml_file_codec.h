#pragma once
// The bytes of an XML file and the document text: which encoding a file is in
// (byte-order mark, XML declaration, HTML meta charset, UTF-8 test) and the
// conversion both ways.
#include <string>
#include <string_view>

namespace rodent {

struct DecodedXmlFile {
  std::u16string text;
  std::string encoding;  // the name found or taken ("UTF-8", "UTF-16LE", "windows-1252", ...)
  int code_unit_size = 1;
  bool had_bom = false;
};

// Reads the bytes of a file:
//  1. EF BB BF is UTF-8, FF FE UTF-16LE, FE FF UTF-16BE (the mark is skipped).
//  2. Otherwise the first 1024 bytes are searched for the XML declaration's
//     `encoding` or an HTML meta Content-Type charset. A name for 16- or 32-bit
//     text is ignored here: the head was just read as 8-bit text.
//  3. NUL units are removed (bytes, or 16-bit units for UTF-16).
//  4. 8-bit text without a named encoding: valid UTF-8 is read as UTF-8, any
//     other text as Windows-1252.
//  5. A multi-byte character cut off at the end is dropped.
DecodedXmlFile DecodeXmlFile(std::string_view bytes);

// The encoding named by the `encoding` pseudo-attribute of an XML declaration
// at the start of `text` (blanks before it allowed); empty when none.
std::u16string DeclaredEncoding(std::u16string_view text);

// The bytes to write for `text`: in the encoding its own XML declaration names
// (UTF-8 without one; an unknown name means Windows-1252). No byte-order mark,
// except for UTF-16 and UTF-32, which cannot be read back without one.
std::string EncodeXmlFile(std::u16string_view text);

}  // namespace rodent
