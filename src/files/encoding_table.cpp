// The encoding-name table: encoding names and their IANA aliases with the
// Windows code page of each, and the iconv converter of each code page.
#include <array>
#include <cstring>
#include <string>

#include "files/encoding.h"

namespace rodent {
namespace {

// One alias of the lookup table: an encoding name and the Windows code page CodePageOfName returns
// for it.
struct NameEntry {
  // Stored in normalised form. An entry with a capital letter could never match, because
  // Normalised lowers the asked name before the compare.
  const char* name;  // lower case
  // Never 0 in the table, since 0 means an unknown name. Several names share a number: "latin1",
  // "l1" and "cp819" all give 28591.
  int code_page;
};

// Names are lower case; lookups lower-case the ASCII letters of the asked name.
constexpr NameEntry kNames[] = {
    // Unicode
    {"utf-8", 65001}, {"utf8", 65001}, {"unicode-1-1-utf-8", 65001}, {"unicode-2-0-utf-8", 65001},
    {"x-unicode20utf8", 65001}, {"csutf8", 65001},
    {"utf-16", 1200}, {"utf-16le", 1200}, {"unicode", 1200}, {"ucs-2", 1200},
    {"iso-10646-ucs-2", 1200}, {"csunicode", 1200}, {"csutf16le", 1200},
    {"utf-16be", 1201}, {"unicodefffe", 1201}, {"csutf16be", 1201},
    {"utf-7", 65000}, {"unicode-1-1-utf-7", 65000}, {"unicode-2-0-utf-7", 65000},
    {"csunicode11utf7", 65000}, {"x-unicode20utf7", 65000}, {"csutf7", 65000},
    // ASCII
    {"us-ascii", 20127}, {"ascii", 20127}, {"us", 20127}, {"iso646-us", 20127},
    {"iso-ir-6", 20127}, {"ansi_x3.4-1968", 20127}, {"ansi_x3.4-1986", 20127}, {"cp367", 20127},
    {"ibm367", 20127}, {"csascii", 20127}, {"iso_646.irv:1991", 20127},
    // ISO 8859
    {"iso-8859-1", 28591}, {"iso_8859-1", 28591}, {"iso_8859-1:1987", 28591}, {"latin1", 28591},
    {"l1", 28591}, {"iso-ir-100", 28591}, {"ibm819", 28591}, {"cp819", 28591},
    {"csisolatin1", 28591},
    {"iso-8859-2", 28592}, {"iso_8859-2", 28592}, {"iso_8859-2:1987", 28592}, {"latin2", 28592},
    {"l2", 28592}, {"iso-ir-101", 28592}, {"csisolatin2", 28592},
    {"iso-8859-3", 28593}, {"iso_8859-3", 28593}, {"iso_8859-3:1988", 28593}, {"latin3", 28593},
    {"l3", 28593}, {"iso-ir-109", 28593}, {"csisolatin3", 28593},
    {"iso-8859-4", 28594}, {"iso_8859-4", 28594}, {"iso_8859-4:1988", 28594}, {"latin4", 28594},
    {"l4", 28594}, {"iso-ir-110", 28594}, {"csisolatin4", 28594},
    {"iso-8859-5", 28595}, {"iso_8859-5", 28595}, {"iso_8859-5:1988", 28595},
    {"cyrillic", 28595}, {"iso-ir-144", 28595}, {"csisolatincyrillic", 28595},
    {"iso-8859-6", 28596}, {"iso_8859-6", 28596}, {"iso_8859-6:1987", 28596}, {"arabic", 28596},
    {"iso-ir-127", 28596}, {"ecma-114", 28596}, {"csisolatinarabic", 28596},
    {"asmo-708", 708},
    {"iso-8859-7", 28597}, {"iso_8859-7", 28597}, {"iso_8859-7:1987", 28597}, {"greek", 28597},
    {"greek8", 28597}, {"iso-ir-126", 28597}, {"ecma-118", 28597}, {"elot_928", 28597},
    {"csisolatingreek", 28597},
    {"iso-8859-8", 28598}, {"iso_8859-8", 28598}, {"iso_8859-8:1988", 28598}, {"hebrew", 28598},
    {"iso-ir-138", 28598}, {"csisolatinhebrew", 28598}, {"visual", 28598},
    {"iso-8859-8-i", 38598}, {"logical", 38598}, {"csiso88598i", 38598},
    {"iso-8859-9", 28599}, {"iso_8859-9", 28599}, {"iso_8859-9:1989", 28599}, {"latin5", 28599},
    {"l5", 28599}, {"iso-ir-148", 28599}, {"csisolatin5", 28599},
    {"iso-8859-11", 874}, {"tis-620", 874}, {"windows-874", 874}, {"dos-874", 874},
    {"cp874", 874},
    {"iso-8859-13", 28603}, {"iso_8859-13", 28603},
    {"iso-8859-15", 28605}, {"iso_8859-15", 28605}, {"latin-9", 28605}, {"latin9", 28605},
    {"l9", 28605}, {"csisolatin9", 28605},
    // Windows
    {"windows-1250", 1250}, {"x-cp1250", 1250}, {"cp1250", 1250}, {"cswindows1250", 1250},
    {"windows-1251", 1251}, {"x-cp1251", 1251}, {"cp1251", 1251}, {"cswindows1251", 1251},
    {"windows-1252", 1252}, {"x-ansi", 1252}, {"cp1252", 1252}, {"cswindows1252", 1252},
    {"windows-1253", 1253}, {"cp1253", 1253}, {"cswindows1253", 1253},
    {"windows-1254", 1254}, {"cp1254", 1254}, {"cswindows1254", 1254},
    {"windows-1255", 1255}, {"cp1255", 1255}, {"cswindows1255", 1255},
    {"windows-1256", 1256}, {"cp1256", 1256}, {"cswindows1256", 1256},
    {"windows-1257", 1257}, {"cp1257", 1257}, {"cswindows1257", 1257},
    {"windows-1258", 1258}, {"cp1258", 1258}, {"cswindows1258", 1258},
    // East Asian
    {"shift_jis", 932}, {"shift-jis", 932}, {"sjis", 932}, {"ms_kanji", 932},
    {"csshiftjis", 932}, {"cswindows31j", 932}, {"windows-31j", 932}, {"x-sjis", 932},
    {"cp932", 932},
    {"euc-jp", 51932}, {"x-euc-jp", 51932}, {"x-euc", 51932},
    {"cseucpkdfmtjapanese", 51932},
    {"extended_unix_code_packed_format_for_japanese", 51932},
    {"iso-2022-jp", 50220}, {"csiso2022jp", 50221},
    {"gb2312", 936}, {"gbk", 936}, {"cp936", 936}, {"ms936", 936}, {"windows-936", 936},
    {"csgb2312", 936}, {"csgb231280", 936}, {"gb2312-80", 936}, {"gb_2312-80", 936},
    {"iso-ir-58", 936}, {"chinese", 936}, {"x-gbk", 936}, {"csgbk", 936},
    {"gb18030", 54936}, {"csgb18030", 54936},
    {"big5", 950}, {"big5-hkscs", 950}, {"cn-big5", 950}, {"csbig5", 950}, {"x-x-big5", 950},
    {"cp950", 950},
    {"ks_c_5601-1987", 949}, {"ks_c_5601-1989", 949}, {"ks_c_5601", 949},
    {"ks_c_5601_1987", 949}, {"ksc_5601", 949}, {"ksc5601", 949}, {"korean", 949},
    {"iso-ir-149", 949}, {"csksc56011987", 949}, {"cp949", 949}, {"windows-949", 949},
    {"euc-kr", 51949}, {"cseuckr", 51949},
    {"iso-2022-kr", 50225}, {"csiso2022kr", 50225},
    {"johab", 1361},
    // Cyrillic
    {"koi8-r", 20866}, {"koi", 20866}, {"koi8", 20866}, {"koi8r", 20866}, {"cskoi8r", 20866},
    {"koi8-u", 21866}, {"koi8-ru", 21866},
    {"x-mac-cyrillic", 10007},
    // DOS
    {"ibm437", 437}, {"cp437", 437}, {"437", 437}, {"cspc8codepage437", 437},
    {"ibm737", 737}, {"ibm775", 775}, {"cp775", 775}, {"cspc775baltic", 775},
    {"ibm850", 850}, {"cp850", 850}, {"850", 850}, {"cspc850multilingual", 850},
    {"ibm852", 852}, {"cp852", 852}, {"852", 852}, {"cspcp852", 852},
    {"ibm855", 855}, {"cp855", 855}, {"855", 855}, {"csibm855", 855},
    {"ibm857", 857}, {"cp857", 857}, {"857", 857}, {"csibm857", 857},
    {"ibm00858", 858}, {"cp00858", 858}, {"ccsid00858", 858}, {"pc-multilingual-850+euro", 858},
    {"ibm860", 860}, {"cp860", 860}, {"860", 860}, {"csibm860", 860},
    {"ibm861", 861}, {"cp861", 861}, {"861", 861}, {"cp-is", 861}, {"csibm861", 861},
    {"ibm862", 862}, {"cp862", 862}, {"862", 862}, {"dos-862", 862},
    {"cspc862latinhebrew", 862},
    {"ibm863", 863}, {"cp863", 863}, {"863", 863}, {"csibm863", 863},
    {"ibm864", 864}, {"cp864", 864}, {"csibm864", 864},
    {"ibm865", 865}, {"cp865", 865}, {"865", 865}, {"csibm865", 865},
    {"cp866", 866}, {"ibm866", 866}, {"866", 866}, {"csibm866", 866},
    {"ibm869", 869}, {"cp869", 869}, {"869", 869}, {"cp-gr", 869}, {"csibm869", 869},
    // Macintosh
    {"macintosh", 10000}, {"mac", 10000}, {"csmacintosh", 10000},
};

// Maps a code page number to the name iconv_open is given. The table is searched linearly, and the
// first matching row wins.
struct IconvEntry {
  int code_page;
  // Some code pages share one converter: 28598 and 38598 both open ISO-8859-8, and 50220 and 50221
  // both open ISO-2022-JP, so the difference lives only in the number.
  const char* iconv_name;
};

// Each code page CodePageOfName can return, including 12000 and 12001 from the UTF-32 prefix rule,
// has a row here. DecodeCodePage and EncodeCodePage fall back to 1252 only for numbers outside
// this table.
constexpr IconvEntry kIconv[] = {
    {65001, "UTF-8"},       {1200, "UTF-16LE"},     {1201, "UTF-16BE"},
    {12000, "UTF-32LE"},    {12001, "UTF-32BE"},    {65000, "UTF-7"},
    {20127, "ASCII"},       {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},  {708, "ASMO-708"},      {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},  {38598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
    {874, "CP874"},         {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {1250, "CP1250"},       {1251, "CP1251"},       {1252, "CP1252"},
    {1253, "CP1253"},       {1254, "CP1254"},       {1255, "CP1255"},
    {1256, "CP1256"},       {1257, "CP1257"},       {1258, "CP1258"},
    {932, "CP932"},         {51932, "EUC-JP"},      {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"}, {936, "CP936"},         {54936, "GB18030"},
    {950, "CP950"},         {949, "CP949"},
    {51949, "EUC-KR"},      {50225, "ISO-2022-KR"}, {1361, "JOHAB"},
    {20866, "KOI8-R"},      {21866, "KOI8-U"},      {10007, "MAC-CYRILLIC"},
    {437, "CP437"},         {737, "CP737"},         {775, "CP775"},
    {850, "CP850"},         {852, "CP852"},         {855, "CP855"},
    {857, "CP857"},         {858, "CP858"},         {860, "CP860"},
    {861, "CP861"},         {862, "CP862"},         {863, "CP863"},
    {864, "CP864"},         {865, "CP865"},         {866, "CP866"},
    {869, "CP869"},         {10000, "MACINTOSH"},
};

// Brings an asked name into the form of kNames: blanks trimmed at both ends, ASCII capitals
// lowered. "  UTF-8\r\n" becomes "utf-8".
std::string Normalised(std::string_view name) {
  size_t b = 0, e = name.size();
  while (b < e && (name[b] == ' ' || name[b] == '\t' || name[b] == '\r' || name[b] == '\n')) ++b;
  while (e > b && (name[e - 1] == ' ' || name[e - 1] == '\t' || name[e - 1] == '\r' ||
                   name[e - 1] == '\n'))
    --e;
  // Empty or all-blank input gives an empty string, which matches no entry.
  std::string out(name.substr(b, e - b));
  for (char& c : out) {
    // Only A to Z change. Bytes above 0x7F pass through, so a name containing them cannot match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

int CodePageOfName(std::string_view name) {
  // Normalises once, then tries the UTF-32 prefix before the table.
  const std::string n = Normalised(name);
  // Any name beginning with "utf-32" counts as UTF-32: "UTF-32BE " gives 12001, while "utf-32",
  // "utf-32le" and even "utf-32x" give 12000. A shorter name such as "utf" compares unequal and
  // goes on to the table.
  if (n.compare(0, 6, "utf-32") == 0) return n.compare(0, 8, "utf-32be") == 0 ? 12001 : 12000;
  // Linear search in table order; the first equal name gives the code page.
  for (const NameEntry& e : kNames) {
    if (n == e.name) return e.code_page;
  }
  return 0;
}

// UTF-16 form of the lookup, for names taken from text that is already decoded.
int CodePageOfName(std::u16string_view name) {
  // Encoding names are ASCII; any other character makes the name unknown.
  std::string narrow;
  narrow.reserve(name.size());
  for (char16_t c : name) {
    // A plain cast would alias characters: U+0155 would become 'U' (0x55) and could spell a known
    // name. So a unit above 0x7F, or a NUL, ends the lookup with 0.
    if (c == 0 || c > 0x7F) return 0;
    narrow += static_cast<char>(c);
  }
  // The explicit string_view selects the narrow overload instead of calling this one again.
  return CodePageOfName(std::string_view(narrow));
}

// Null for a number with no row, for instance the 0 of an unknown name. The converters in
// encoding.cpp then retry with kCodePageAnsi.
const char* IconvNameOfCodePage(int code_page) {
  for (const IconvEntry& e : kIconv) {
    if (e.code_page == code_page) return e.iconv_name;
  }
  return nullptr;
}

bool IsWideCodePage(int code_page) {
  // Only the four UTF-16 and UTF-32 code pages count as wide. UTF-7 and UTF-8 give false.
  return code_page == kCodePageUtf16Le || code_page == kCodePageUtf16Be ||
         code_page == kCodePageUtf32Le || code_page == kCodePageUtf32Be;
}

}  // namespace rodent
