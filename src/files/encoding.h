#pragma once
// Character encodings of the files the program reads and writes.
//
// Encodings are named as in XML declarations and HTML meta charsets. A name maps
// to a Windows code page number (the numbers the stored files and the rest of the
// program know), and a code page to the iconv converter that does the work.
// UTF-8 is converted here directly. The "ANSI code page" of a file without a
// named encoding is Windows-1252.
#include <string>
#include <string_view>

namespace rodent {

inline constexpr int kCodePageAnsi = 1252;
inline constexpr int kCodePageUtf8 = 65001;
inline constexpr int kCodePageUtf16Le = 1200;
inline constexpr int kCodePageUtf16Be = 1201;
inline constexpr int kCodePageUtf32Le = 12000;
inline constexpr int kCodePageUtf32Be = 12001;

// Code page of an encoding name or alias (ASCII letters compared without regard
// to case, surrounding blanks ignored; names starting with "utf-32" are UTF-32).
// 0 when the name is unknown.
int CodePageOfName(std::string_view name);
int CodePageOfName(std::u16string_view name);

// The iconv name of a code page; null when the table has none.
const char* IconvNameOfCodePage(int code_page);

// Whether the code page's text is read in units of 2 or 4 bytes.
bool IsWideCodePage(int code_page);

// UTF-8 test: true when `bytes` is valid UTF-8 (a sequence cut off at the very
// end counts as valid, it is dropped when decoding). `has_multibyte` tells
// whether any sequence of more than one byte occurs.
bool IsValidUtf8(std::string_view bytes, bool& has_multibyte);

// UTF-8 to UTF-16. Invalid bytes become U+FFFD; a sequence cut off at the end
// is dropped.
std::u16string DecodeUtf8(std::string_view bytes);

// Bytes in `code_page` to UTF-16 (UTF-8 directly, others through iconv; an
// unknown code page is read as Windows-1252). Bytes the code page does not
// define become U+FFFD (Windows-1252's five undefined bytes keep their value as
// C1 controls); a multi-byte character cut off at the end is dropped.
std::u16string DecodeCodePage(std::string_view bytes, int code_page);

// UTF-16 to `code_page` (an unknown one is written as Windows-1252). Characters
// the encoding cannot represent, and lone surrogates, become '?' (U+FFFD in UTF-8).
std::string EncodeCodePage(std::u16string_view text, int code_page);

}  // namespace rodent
