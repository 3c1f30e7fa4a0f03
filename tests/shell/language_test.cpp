/*
 * Tests how the shell picks and reads its interface language. ChooseLanguage and PeekLanguage pick
 * a language from stored settings, the system language and the offered set. LanguageTable then
 * reads language/<lcid>.lan files from a program folder, following INI rules, falling back to
 * English and noticing file edits. Other tests cover how locale names and environment variables
 * map to language ids, the settings page's language list, a first start with the shipped
 * config.xml, and the monitor DPI-to-scale table. The LanguageFolder fixture gives each test its
 * own temporary program folder, so tests can write and replace .lan files freely.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "common/text.h"
#include "files/app_config.h"
#include "platform/paths.h"
#include "platform/app_settings.h"
#include "shell/language_choice.h"
#include "shell/language_table.h"
#include "shell/monitor_scale.h"
#include "support/temp_folder.h"

using namespace rodent;

namespace {

// A program folder of its own with a language/ subfolder.
class LanguageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paths are joined by plain concatenation here and in WriteFile, so folder_ must already end
    // with a path separator.
    std::filesystem::create_directories(folder_ + "language");
  }

  // Binary mode keeps the exact bytes (no CRLF translation). Each call replaces the whole file,
  // which later tests use to edit a language while a table is open.
  void WriteFile(int lcid, const std::string& bytes) {
    std::ofstream(folder_ + "language/" + std::to_string(lcid) + ".lan", std::ios::binary) << bytes;
  }
  // Writes a byte-order mark, then each UTF-16 code unit as two bytes; u'A' becomes 41 00
  // little-endian and 00 41 big-endian. Units are copied one by one, so lone or mismatched
  // surrogates pass through unchanged, which the broken-file test needs.
  static std::string Utf16(const std::u16string& text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
      char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
  }

  // temp_ is declared before folder_, so it is constructed first; folder_ depends on it.
  const test::TempFolder temp_{"rodent-lan"};
  const std::string folder_ = temp_.str();
};

}  // namespace

TEST_F(LanguageFolder, FirstStartTakesTheSystemLanguageWhenOffered) {
  WriteFile(1031, "[LAN]\n50=Keine Maus verbunden\n");
  WriteFile(1033, "[LAN]\n50=No mouse connected\n");
  const std::set<int> offered = {2052, 1031, 1033};
  struct Case {
    const char* what;
    SettingsKeyState key;
    const char16_t* stored;  // "LCID" before, or null
    int system;
    int chosen;
    const char16_t* stored_after;
  } cases[] = {
      {"German system, 1031 offered", SettingsKeyState::kCreated, nullptr, 1031, 1031, u"1031"},
      {"Korean system, 1042 not offered", SettingsKeyState::kCreated, nullptr, 1042, 1033, u"1033"},
      {"LCID abc counts as 0", SettingsKeyState::kOpened, u"abc", 1031, 1031, u"1031"},
      {"missing LCID counts as 0", SettingsKeyState::kOpened, nullptr, 1042, 1033, u"1033"},
      {"stored offered language kept", SettingsKeyState::kOpened, u"2052", 1031, 2052, u"2052"},
      {"stored language no longer offered", SettingsKeyState::kOpened, u"1049", 1031, 1033, u"1033"},
      // An unreadable store: chosen as at a first start, and nothing is written.
      {"unreadable store, German system", SettingsKeyState::kFailed, nullptr, 1031, 1031, nullptr},
      {"unreadable store, Korean system", SettingsKeyState::kFailed, nullptr, 1042, 1033, nullptr},
      {"unreadable store, its LCID is not used", SettingsKeyState::kFailed, u"2052", 1031, 1031, u"2052"},
  };
  // Each case starts from an empty MemorySettings, so only that case's stored value can affect the
  // choice. stored_after null means the LCID key must be absent afterwards.
  for (const auto& c : cases) {
    MemorySettings settings;
    if (c.stored) settings.Write("LCID", c.stored);
    EXPECT_EQ(ChooseLanguage(settings, c.key, offered, c.system), c.chosen) << c.what;
    auto after = settings.Read("LCID");
    if (c.stored_after) {
      ASSERT_TRUE(after) << c.what;
      EXPECT_EQ(*after, c.stored_after) << c.what;
    } else {
      EXPECT_FALSE(after) << c.what;
    }
  }
  // The texts come from the chosen file in this very run.
  LanguageTable table(folder_);
  MemorySettings settings;
  // The same settings object is reused. After the first call it holds 1031, yet the second call
  // with kCreated and system 1042 must give English, so a created key never reads what is stored.
  table.set_language(ChooseLanguage(settings, SettingsKeyState::kCreated, offered, 1031));
  EXPECT_EQ(table.Text(50), u"Keine Maus verbunden");
  table.set_language(ChooseLanguage(settings, SettingsKeyState::kCreated, offered, 1042));
  EXPECT_EQ(table.Text(50), u"No mouse connected");
  // With no file at all for 2052 and nothing offered, the chooser still answers 1033.
  MemorySettings none;
  // Even with an empty offered set, the result is 1033, never 0.
  EXPECT_EQ(ChooseLanguage(none, SettingsKeyState::kCreated, {}, 2052), 1033);
}

TEST_F(LanguageFolder, LookupRulesOfTheIniFile) {
  const std::u16string long_text(300, u'x');
  // Tests several rules in one file: a comment, a wrong section, a lowercase [lan], padded key and
  // value, a quoted value, an empty value, a duplicate key 5, a value containing '=', a
  // 300-character value and a second [LAN] section.
  WriteFile(1033, "; comment\n[Other]\n5=wrong section\n[lan]\n 5 = Close \n6=\"Minimize\"\n7=\n"
                  "5=second wins not\n17=Version=2\n300=" + ToUtf8(long_text) + "\n[LAN]\n8=Later section\n");
  LanguageTable table(folder_);
  table.set_language(1033);
  EXPECT_EQ(table.Text(5), u"Close");          // trimmed, section name in any case, first wins
  EXPECT_EQ(table.Text(6), u"Minimize");       // quotes dropped
  EXPECT_EQ(table.Text(7), u"");               // empty value
  EXPECT_EQ(table.Text(17), u"Version=2");
  EXPECT_EQ(table.Text(8), u"Later section");  // a repeated section adds to the first
  EXPECT_EQ(table.Text(999), u"");             // missing: empty, not the number
  // The 300 units come back as their first 259.
  EXPECT_EQ(table.Text(300), long_text.substr(0, 259));
  EXPECT_EQ(table.Lookup("Other", 5), u"wrong section");
  // 1049 has no file, so lookups fall back to 1033.
  table.set_language(1049);  // no file: the English texts
  EXPECT_EQ(table.Text(5), u"Close");
  EXPECT_EQ(table.Text(999), u"");
}

TEST_F(LanguageFolder, TextsMissingFromTheChosenLanguageComeFromEnglish) {
  WriteFile(1033, "[LAN]\n12=Exit\n50=No mouse connected\n51=Connected\n604=Start with the system\n[Other]\n3=other\n");
  // 51 is present but empty, and 50 is absent. Both cases must fall back to English.
  WriteFile(2052, "[LAN]\n12=退出\n51=\n");
  LanguageTable table(folder_);
  table.set_language(2052);
  EXPECT_EQ(table.Text(12), u"退出");                // translated
  EXPECT_EQ(table.Text(50), u"No mouse connected");  // absent from 2052
  EXPECT_EQ(table.Text(51), u"Connected");           // empty in 2052
  EXPECT_EQ(table.Text(999), u"");                   // absent from both
  EXPECT_EQ(table.Lookup("Other", 3), u"other");     // any section
  // Once the translation arrives it is used.
  WriteFile(2052, "[LAN]\n12=退出\n50=未连接鼠标\n");
  EXPECT_EQ(table.Text(50), u"未连接鼠标");
  // A language whose file is gone speaks English throughout.
  std::filesystem::remove(folder_ + "language/2052.lan");
  EXPECT_EQ(table.Text(12), u"Exit");
  EXPECT_EQ(table.Text(604), u"Start with the system");
}

TEST_F(LanguageFolder, FilesInUtf16AndUtf8WithOrWithoutMark) {
  // \U0001F5B1 is a surrogate pair in UTF-16 and four bytes in UTF-8. The four files cover
  // UTF-16LE with a mark, UTF-16BE with a mark, UTF-8 with a mark and UTF-8 without one.
  const std::u16string body = u"[LAN]\r\n50=未连接鼠标 \U0001F5B1\r\n";
  WriteFile(2052, Utf16(body, true));
  WriteFile(1028, Utf16(body, false));
  WriteFile(1041, "\xEF\xBB\xBF" + ToUtf8(body));
  WriteFile(1033, ToUtf8(body));
  LanguageTable table(folder_);
  for (int lcid : {2052, 1028, 1041, 1033}) {
    table.set_language(lcid);
    EXPECT_EQ(table.Text(50), u"未连接鼠标 \U0001F5B1") << lcid;
  }
  // A surrogate without its partner in a UTF-16 file becomes U+FFFD.
  std::u16string broken = u"[LAN]\r\n1=a";
  broken += {static_cast<char16_t>(0xD83D), static_cast<char16_t>(0xD9B1), u'b', u'\r', u'\n', u'2', u'='};
  broken += {static_cast<char16_t>(0xDC00), static_cast<char16_t>(0xD83D), static_cast<char16_t>(0xDDB1)};
  WriteFile(1036, Utf16(broken, false));
  table.set_language(1036);
  EXPECT_EQ(table.Text(1), u"a\uFFFD\uFFFDb");
  EXPECT_EQ(table.Text(2), u"\uFFFD\U0001F5B1");
  // A cut never leaves half of a surrogate pair.
  WriteFile(1031, "[LAN]\n1=" + std::string(258, 'a') + ToUtf8(u"\U0001F5B1") + "\n");
  table.set_language(1031);
  EXPECT_EQ(table.Text(1), std::u16string(258, u'a'));
}

// A language file larger than the cap is never read: its texts are empty, as
// for a missing file. At the cap it is read.
TEST_F(LanguageFolder, AFileOverTheCapIsNotRead) {
  const std::string path = folder_ + "language/1033.lan";
  WriteFile(1033, "[LAN]\n1=One\n");
  // resize_file pads with NUL bytes, so the file is exactly kMaxFileBytes and its first lines are
  // still parseable.
  std::filesystem::resize_file(path, LanguageTable::kMaxFileBytes);  // sparse: NULs after the text
  LanguageTable table(folder_);
  table.set_language(1033);
  EXPECT_EQ(table.Text(1), u"One");
  // One byte over the cap makes text 1 empty without set_language, so the size is rechecked on
  // lookup.
  std::filesystem::resize_file(path, LanguageTable::kMaxFileBytes + 1);
  EXPECT_EQ(table.Text(1), u"");
}

TEST_F(LanguageFolder, CacheSeesEditsAndLanguageChanges) {
  WriteFile(1033, "[LAN]\n12=Exit\n");
  WriteFile(2052, "[LAN]\n12=退出\n");
  LanguageTable table(folder_);
  EXPECT_EQ(table.language(), 2052);  // the initial language
  EXPECT_EQ(table.Text(12), u"退出");
  table.set_language(1033);
  EXPECT_EQ(table.Text(12), u"Exit");
  // "Exit" and "Quit" have the same length, so the file size alone cannot reveal this edit.
  WriteFile(1033, "[LAN]\n12=Quit\n");  // same size, edited in place
  EXPECT_EQ(table.Text(12), u"Quit");
  // Replaced by rename, as editors do.
  std::ofstream(folder_ + "new.lan") << "[LAN]\n12=Leave\n";
  std::filesystem::rename(folder_ + "new.lan", folder_ + "language/1033.lan");
  EXPECT_EQ(table.Text(12), u"Leave");
  std::filesystem::remove(folder_ + "language/1033.lan");
  // The removed file is 1033 itself, so there is no fallback left and the text is empty.
  EXPECT_EQ(table.Text(12), u"");
}

TEST_F(LanguageFolder, LookupsFromTwoThreadsWhileTheLanguageChanges) {
  WriteFile(1033, "[LAN]\n50=a\n");
  WriteFile(2052, "[LAN]\n50=b\n");
  LanguageTable table(folder_);
  std::atomic<bool> stop{false};
  // The worker reads without pause; any result other than one complete "a" or "b" fails the test.
  std::thread worker([&] {
    while (!stop) {
      auto t = table.Text(50);
      ASSERT_TRUE(t == u"a" || t == u"b");
    }
  });
  // The comma runs a lookup on this thread too, so both threads use the table while it switches
  // between the two files 2000 times.
  for (int i = 0; i < 2000; ++i) table.set_language(i % 2 ? 1033 : 2052), table.Text(50);
  stop = true;
  worker.join();
}

TEST(LanguageChoice, LocaleNamesMapToLanguageIds) {
  // Region, codeset and @modifier are handled: zh splits by region into 2052 and 1028, and pt into
  // 1046 and 2070. "", C and POSIX give 1033, while an unknown locale gives 0.
  struct Case { const char* locale; int lcid; } cases[] = {
      {"de_DE.UTF-8", 1031}, {"de_AT", 1031}, {"en_US.UTF-8", 1033}, {"en_GB", 1033},
      {"zh_CN.UTF-8", 2052}, {"zh_SG", 2052}, {"zh_TW.UTF-8", 1028}, {"zh_HK", 1028},
      {"ko_KR.UTF-8", 1042}, {"ja_JP.eucJP", 1041}, {"ru_RU", 1049}, {"uk_UA", 1058},
      {"pt_BR.UTF-8", 1046}, {"pt_PT", 2070}, {"pt", 2070}, {"vi_VN", 1066}, {"ar_EG", 1025},
      {"fr_FR@euro", 1036}, {"fr_CA.UTF-8", 1036}, {"es_ES", 3082}, {"es_MX.UTF-8", 3082},
      {"ja_JP.UTF-8", 1041}, {"C", 1033}, {"POSIX", 1033}, {"C.UTF-8", 1033},
      {"", 1033}, {"xx_YY", 0}, {"de", 1031}};
  for (const auto& c : cases) EXPECT_EQ(LcidFromLocaleName(c.locale), c.lcid) << c.locale;
}

TEST(LanguageChoice, LocaleVariablesInTheirOrderOfPrecedence) {
  // A null value unsets the variable, which lets one helper both clear and restore.
  auto set = [](const char* n, const char* v) { v ? setenv(n, v, 1) : unsetenv(n); };
  const char* saved[3] = {};
  std::string keep[3];
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (int i = 0; i < 3; ++i) {
    // The value is copied into keep because a later setenv may invalidate the pointer getenv
    // returned.
    if (const char* v = std::getenv(names[i])) keep[i] = v, saved[i] = keep[i].c_str();
  }
  set("LC_ALL", nullptr), set("LC_MESSAGES", nullptr), set("LANG", nullptr);
  // With no variable set, the answer is 1033.
  EXPECT_EQ(SystemUiLanguage(), 1033);
  set("LANG", "ko_KR.UTF-8");
  EXPECT_EQ(SystemUiLanguage(), 1042);
  set("LC_MESSAGES", "de_DE.UTF-8");
  EXPECT_EQ(SystemUiLanguage(), 1031);
  set("LC_ALL", "zh_CN.UTF-8");
  EXPECT_EQ(SystemUiLanguage(), 2052);
  set("LC_ALL", "");  // empty counts as unset
  EXPECT_EQ(SystemUiLanguage(), 1031);
  // Only EXPECTs come before this, so the original environment is always restored for the tests
  // that follow.
  for (int i = 0; i < 3; ++i) set(names[i], saved[i]);
}

// rodentctl's view of the window's language: the same choice, nothing stored.
TEST(LanguageChoice, PeekChoosesAsTheWindowWithoutWriting) {
  const std::set<int> offered = {1033, 2052};
  const struct {
    std::optional<std::u16string> stored;
    int system;
    int chosen;
  } cases[] = {
      {u"2052", 1033, 2052}, {u"1033", 2052, 1033}, {std::nullopt, 2052, 2052},
      {std::nullopt, 1031, 1033}, {u"1049", 2052, 1033}, {u"0", 2052, 2052},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PeekLanguage(c.stored, offered, c.system), c.chosen);
    MemorySettings window;
    if (c.stored) window.Write("LCID", *c.stored);
    // A stored value means the key was opened; otherwise the window sees a first start. Either way
    // it must agree with PeekLanguage.
    const SettingsKeyState key = c.stored ? SettingsKeyState::kOpened : SettingsKeyState::kCreated;
    EXPECT_EQ(ChooseLanguage(window, key, offered, c.system), c.chosen);
  }
}

TEST(LanguageChoice, SettingsPageListsItsLanguagesInOrderEachOnce) {
  const std::vector<int> expected = {2052, 1028, 1025, 1031, 1033, 1034, 3082, 1036,
                                     1040, 1041, 1045, 1049, 1058, 1066, 1046, 2070};
  std::vector<int> listed;
  for (const LanguageName& l : kLanguageNames) listed.push_back(l.lcid);
  EXPECT_EQ(listed, expected);
}

// A first start on each desktop locale with the languages the shipped
// config.xml offers: the locale's own language where it ships, else English.
TEST(LanguageChoice, FirstStartOnEachDesktopLocaleWithTheShippedLanguages) {
  AppConfig config;
  // Reads the config.xml copied into the program folder, so offered_languages is the set that
  // actually ships.
  ASSERT_TRUE(config.ReadStartupConfig(AppConfig::ConfigPath(ProgramFolder())));
  const std::set<int>& shipped = config.offered_languages;
  const struct {
    const char* locale;
    int lcid;
  } cases[] = {{"de_DE.UTF-8", 1031}, {"fr_FR.UTF-8", 1036}, {"es_ES.UTF-8", 3082}, {"pt_BR.UTF-8", 1046},
               {"ru_RU.UTF-8", 1049}, {"ja_JP.UTF-8", 1041}, {"zh_CN.UTF-8", 2052}, {"en_US.UTF-8", 1033},
               {"pt_PT.UTF-8", 1033}, {"ko_KR.UTF-8", 1033}};
  for (const auto& c : cases) {
    MemorySettings settings;
    EXPECT_EQ(ChooseLanguage(settings, SettingsKeyState::kCreated, shipped, LcidFromLocaleName(c.locale)), c.lcid)
        << c.locale;
    // A first start stores the chosen id as its decimal text.
    EXPECT_EQ(settings.Read("LCID"), std::optional<std::u16string>(ToU16(c.lcid))) << c.locale;
  }
}

TEST(MonitorScale, EffectiveDpiTable) {
  // 96 dpi and below, 240, 0 and negative values all give 100. 120 gives 125, and 144, 168 and 192
  // give their own value.
  struct Case { int dpi, scale; } cases[] = {{72, 100}, {96, 100}, {97, 100}, {120, 125},
                                             {144, 144}, {168, 168}, {192, 192}, {240, 100},
                                             {0, 100}, {-5, 100}};
  for (const auto& c : cases) EXPECT_EQ(MonitorScaleFromDpi(c.dpi), c.scale) << c.dpi;
  // 1920 x 1080 at 150 % draws natively, at 125 % and 250 % (240 dpi -> 100) it does not.
  EXPECT_TRUE(WantsNativeResolution(1920, 1080, MonitorScaleFromDpi(144)));
  EXPECT_FALSE(WantsNativeResolution(1920, 1080, MonitorScaleFromDpi(120)));
  EXPECT_FALSE(WantsNativeResolution(1920, 1080, MonitorScaleFromDpi(240)));
  EXPECT_TRUE(WantsNativeResolution(1366, 768, 100));
  EXPECT_FALSE(WantsNativeResolution(2560, 1440, 192));
}
