/*
 * Maps POSIX locale names to LCIDs through a fixed table and settles the start-up language. It
 * weighs the stored "LCID", the system language and the set of offered languages. SystemUiLanguage
 * supplies ChooseLanguage's system_lcid, and ChooseLanguage writes a value back whenever it falls
 * back. PeekLanguage runs the same rules against a throwaway MemorySettings, so nothing persistent
 * is written.
 */
#include "shell/language_choice.h"

#include <cstdlib>

namespace rodent {
namespace {

struct LocaleLcid {
  const char* language;  // ISO 639 code
  const char* territory; // ISO 3166 code, or nullptr for any
  int lcid;
};

// Rows with a territory come before the language's general row. Spanish is
// the modern sort of Spain (3082), the id its desktops report for "es".
constexpr LocaleLcid kLocales[] = {
    {"zh", "TW", 1028}, {"zh", "HK", 1028}, {"zh", "MO", 1028}, {"zh", nullptr, 2052},
    {"ar", nullptr, 1025}, {"bg", nullptr, 1026}, {"ca", nullptr, 1027}, {"cs", nullptr, 1029},
    {"da", nullptr, 1030}, {"de", nullptr, 1031}, {"el", nullptr, 1032}, {"en", nullptr, 1033},
    {"es", nullptr, 3082}, {"fi", nullptr, 1035}, {"fr", nullptr, 1036}, {"he", nullptr, 1037},
    {"hu", nullptr, 1038}, {"is", nullptr, 1039}, {"it", nullptr, 1040}, {"ja", nullptr, 1041},
    {"ko", nullptr, 1042}, {"nl", nullptr, 1043}, {"nb", nullptr, 1044}, {"no", nullptr, 1044},
    {"pl", nullptr, 1045}, {"ro", nullptr, 1048}, {"ru", nullptr, 1049}, {"hr", nullptr, 1050},
    {"sk", nullptr, 1051}, {"sv", nullptr, 1053}, {"th", nullptr, 1054}, {"tr", nullptr, 1055},
    {"id", nullptr, 1057}, {"uk", nullptr, 1058}, {"sl", nullptr, 1060}, {"et", nullptr, 1061},
    {"lv", nullptr, 1062}, {"lt", nullptr, 1063}, {"fa", nullptr, 1065}, {"vi", nullptr, 1066},
    {"hi", nullptr, 1081}, {"ms", nullptr, 1086}, {"sr", nullptr, 2074}, {"pt", "BR", 1046}, {"pt", nullptr, 2070},
};

bool Offered(const std::set<int>& offered, int lcid) { return offered.count(lcid) != 0; }

}  // namespace

int LcidFromLocaleName(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  locale = locale.substr(0, locale.find_first_of(".@"));
  // The codeset and modifier are already cut off, so "C.UTF-8" also lands here and gives 1033.
  if (locale.empty() || locale == "C" || locale == "POSIX") return 1033;
  size_t sep = locale.find_first_of("_-");
  std::string_view language = locale.substr(0, sep);
  std::string_view territory = sep == std::string_view::npos ? std::string_view() : locale.substr(sep + 1);
  // The first matching row wins. "zh_TW" stops at the TW row (1028), while "zh_CN" passes the
  // three territory rows and takes the general row (2052). A '-' separator works too, so "pt-BR"
  // gives 1046. Matching is case-sensitive, so "PT_br" gives 0.
  for (const auto& row : kLocales) {
    if (language != row.language) continue;
    if (row.territory && territory != row.territory) continue;
    return row.lcid;
  }
  return 0;
}

int SystemUiLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // Stops at the first non-empty variable even when its language is unknown, so an unknown
    // LC_ALL yields 0 and LANG is never consulted.
    if (v && *v) return LcidFromLocaleName(v);
  }
  return 1033;
}

int ChooseLanguage(AppSettings& settings, SettingsKeyState key, const std::set<int>& offered,
                   int system_lcid) {
  if (key == SettingsKeyState::kFailed) {
    // The store cannot be read: choose as at a first start, and leave the
    // store alone.
    return Offered(offered, system_lcid) ? system_lcid : 1033;
  }
  // kCreated skips the read and takes the first-start path below.
  const long long n = key == SettingsKeyState::kOpened ? settings.ReadInt("LCID") : 0;
  if (n == 0) {
    if (Offered(offered, system_lcid)) {
      settings.WriteInt("LCID", system_lcid);
      return system_lcid;
    }
    settings.Write("LCID", u"1033");
    return 1033;
  }
  // A stored value outside 0..0xFFFF, or one not offered, is replaced in the store. For example, a
  // stored 1034 with offered {1033, 2052} becomes 1033.
  if (n < 0 || n > 0xFFFF || !Offered(offered, static_cast<int>(n))) {
    settings.Write("LCID", u"1033");
    return 1033;
  }
  return static_cast<int>(n);
}

int PeekLanguage(const std::optional<std::u16string>& stored_lcid, const std::set<int>& offered,
                 int system_lcid) {
  MemorySettings copy;
  // With no stored value, the copy stays empty and kCreated is passed, which leads to the
  // first-start path. Any write lands only in the copy, which is dropped on return.
  if (stored_lcid) copy.Write("LCID", *stored_lcid);
  return ChooseLanguage(copy, stored_lcid ? SettingsKeyState::kOpened : SettingsKeyState::kCreated, offered,
                        system_lcid);
}

}  // namespace rodent
