#pragma once
// Which language the program speaks: the stored "LCID", the system's UI
// language, and the languages the settings page can list.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/app_settings.h"

namespace rodent {

// The LCID of a POSIX locale name ("de_DE.UTF-8", "zh_CN", "pt_BR@euro");
// "C", "POSIX" and empty names give 1033; unknown languages give 0.
int LcidFromLocaleName(std::string_view locale);

// The user's UI language: the first non-empty of LC_ALL, LC_MESSAGES and LANG,
// mapped to an LCID (1033 when none is set).
int SystemUiLanguage();

// The state of the settings store when "LCID" is read at start-up.
enum class SettingsKeyState { kOpened, kCreated, kFailed };

// Chooses the start-up language:
//  1. kCreated: 0; kOpened: the decimal value of "LCID".
//  2. 0: the system language when offered (stored as "LCID"), else 1033 (stored).
//  3. Any other number that is not offered: 1033 (stored); otherwise the number.
// kFailed (the store cannot be read): the system language when offered, else
// 1033, as at a first start; nothing is stored.
int ChooseLanguage(AppSettings& settings, SettingsKeyState key, const std::set<int>& offered,
                   int system_lcid);

// The language the window would choose, for programs that must not change the
// window's settings (rodentctl): `stored_lcid` is the window's stored "LCID"
// (none when its settings have none); nothing is written anywhere.
int PeekLanguage(const std::optional<std::u16string>& stored_lcid, const std::set<int>& offered,
                 int system_lcid);

// The languages the settings page can list, in list order, with their own names.
struct LanguageName {
  int lcid;
  const char16_t* name;
};
inline constexpr LanguageName kLanguageNames[] = {
    {2052, u"简体中文"}, {1028, u"繁體中文"},   {1025, u"اللغة العربية"}, {1031, u"Deutsch"},
    {1033, u"English"},  {1034, u"Español"},    {3082, u"Español"},       {1036, u"Français"},
    {1040, u"Italiano"}, {1041, u"日本語"},     {1045, u"Polski"},        {1049, u"Русский язык"},
    {1058, u"Українська мова"}, {1066, u"Tiếng Việt"}, {1046, u"Português (Brasil)"}, {2070, u"Português"},
};

}  // namespace rodent
