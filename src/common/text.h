#pragma once
// Text helpers. Text is UTF-16 in memory (std::u16string) and UTF-8 in the
// database and in files.
#include <string>
#include <string_view>

namespace rodent {

// UTF-16 -> UTF-8. A lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// UTF-8 -> UTF-16. An invalid sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);
// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-16.
void AppendUtf16(std::u16string& out, char32_t c);

// Decimal conversion as the settings file and the database use it: leading
// white space and an optional sign, then digits; anything else (or nothing)
// counts as 0.  Out-of-range values saturate.
long long ParseDecimal(std::u16string_view text);
long long ParseDecimal(std::string_view text);
// The same, saturated to the range of int.
int ParseDecimalInt(std::u16string_view text);

std::u16string ToU16(long long value);

// C0 controls, DEL and C1 controls.
inline bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
// The characters that reorder text around them: the marks and the embeddings,
// overrides and isolates of the bidirectional algorithm (U+061C, U+200E,
// U+200F, U+202A..U+202E, U+2066..U+2069). A name holding one can show
// other text than it is.
inline bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace rodent
