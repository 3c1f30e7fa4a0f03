// The shipped language files: every language holds every text the program asks
// for, with the same format markers as English.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "shell/language_table.h"

using namespace rodent;
namespace fs = std::filesystem;

namespace {

// Every language the program ships, English first.
const int kShipped[] = {1033, 2052, 1031, 1036, 3082, 1046, 1049, 1041};

// Every text number the program's parts name.
const int kNamedTexts[] = {
    1,   2,   3,   5,   6,   7,   11,  12,  15,  16,  17,  20,  22,  23,  25,  26,  27,  31,  32,
    36,  38,  50,  51,  52,  56,  57,  61,  71,  72,  73,  74,  75,  76,  85,  86,  102, 103, 104,
    105, 106, 107, 108, 109, 110, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124,
    125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 139, 140, 142, 150, 151, 152, 153, 154, 155,
    160, 161, 162, 170, 171, 175, 177, 180, 181, 182, 183, 252, 253, 256, 257, 258, 260, 265,
    266, 267, 268, 269, 270, 272, 275, 276, 278, 279, 280, 281, 282, 283, 284, 285, 351, 355, 358,
    359, 368, 386, 387, 397, 398, 410, 411, 415, 416, 417, 502, 503, 505, 506, 507, 508, 509, 511,
    512, 515, 516, 517, 525, 531, 533, 534, 535, 536, 537, 551, 552, 558, 570, 571, 578, 580, 581,
    582, 583, 590, 591, 592, 593, 596, 600, 604, 605, 608, 609, 611, 612, 615, 616, 630, 960, 961, 962, 963, 964};

// The texts a language file defines (section LAN), as written.
std::map<int, std::string> Texts(const std::string& path) {
  std::ifstream in(path);
  std::map<int, std::string> texts;
  std::string line;
  bool in_lan = false;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) in_lan = line.starts_with("[LAN]");
    else if (in_lan && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
      const size_t eq = line.find('=');
      texts.emplace(std::stoi(line.substr(0, eq)), eq == std::string::npos ? "" : line.substr(eq + 1));
    }
  }
  return texts;
}

// The numbers a language file defines.
std::set<int> Keys(const std::string& path) {
  std::set<int> keys;
  for (const auto& [id, text] : Texts(path)) keys.insert(id);
  return keys;
}

// What a translation must carry over unchanged: printf conversions in their
// order, then numbered places ({0}), written-out line breaks (\n) and real
// ones, in any order.
std::vector<std::string> Markers(const std::string& text) {
  static const std::regex printf_marker(R"(%[-+0#]*(\d+|\*)?(\.\d+)?(hh|h|ll|l|z)?[diouxXeEfgGcsSp%])");
  static const std::regex other_marker(R"(\{\d+\}|\\n|\n)");
  std::vector<std::string> ordered, any;
  for (std::sregex_iterator it(text.begin(), text.end(), printf_marker), end; it != end; ++it) ordered.push_back(it->str());
  for (std::sregex_iterator it(text.begin(), text.end(), other_marker), end; it != end; ++it) any.push_back(it->str());
  std::sort(any.begin(), any.end());
  ordered.insert(ordered.end(), any.begin(), any.end());
  return ordered;
}

// The source tree, found above the build folder of this test program.
fs::path SourceRoot() {
  for (fs::path p = fs::path(ProgramFolder()); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (fs::exists(p / "src/common/texts.h") && fs::exists(p / "data/language")) return p;
  }
  return {};
}

// Text numbers named in the code: LanText(N) calls, constants named kText...
// and TextId values (TextId{N}, TextId kName{N}).
std::set<int> NumbersUsedInCode(const fs::path& src) {
  static const std::regex use(
      R"(LanText\(\s*(\d+)\s*\)|\bkText\w*\s*=\s*(\d+)|\bTextId\s*(?:k\w+\s*)?\{\s*(\d+)\s*\})");
  std::set<int> used;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    const auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    // The toolkit names message kinds, never texts.
    if (e.path().string().find("/src/ui/") != std::string::npos) continue;
    std::ifstream in(e.path());
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    for (std::sregex_iterator it(text.begin(), text.end(), use), end; it != end; ++it) {
      for (size_t group = 1; group < it->size(); ++group) {
        if ((*it)[group].matched) used.insert(std::stoi((*it)[group].str()));
      }
    }
  }
  return used;
}

}  // namespace

TEST(LanguageFiles, EveryLanguageHoldsEveryNamedText) {
  for (int lcid : kShipped) {
    LanguageTable table(ProgramFolder());
    table.set_language(lcid);
    for (int id : kNamedTexts) EXPECT_FALSE(table.Text(id).empty()) << "text " << id << " in " << lcid;
  }
}

TEST(LanguageFiles, BothFilesHaveTheSameNumbers) {
  auto en = Keys(ProgramFolder() + "language/1033.lan");
  auto zh = Keys(ProgramFolder() + "language/2052.lan");
  EXPECT_FALSE(en.empty());
  EXPECT_EQ(en, zh);
}

// Every language has every number of the English file, written in the file
// itself (not taken from English), with English's format markers, and no
// number that English lacks. A text still to be translated is better found
// here than shown in English.
TEST(LanguageFiles, EveryLanguageTranslatesEveryEnglishTextWithItsMarkers) {
  const auto en = Texts(ProgramFolder() + "language/1033.lan");
  ASSERT_GT(en.size(), 100u);
  for (int lcid : kShipped) {
    const auto texts = Texts(ProgramFolder() + "language/" + std::to_string(lcid) + ".lan");
    for (const auto& [id, english] : en) {
      auto it = texts.find(id);
      if (it == texts.end() || it->second.empty()) {
        ADD_FAILURE() << "text " << id << " is missing from " << lcid << ".lan";
        continue;
      }
      EXPECT_EQ(Markers(it->second), Markers(english)) << "text " << id << " of " << lcid << ".lan: " << it->second;
    }
    for (const auto& [id, text] : texts) EXPECT_TRUE(en.count(id)) << "text " << id << " of " << lcid << ".lan is not in 1033.lan";
  }
  // The marker reader itself: what it must see.
  EXPECT_EQ(Markers("a %d of %s, %% done, %5.1f"), (std::vector<std::string>{"%d", "%s", "%%", "%5.1f"}));
  EXPECT_EQ(Markers("{1} then {0}\\nnext"), (std::vector<std::string>{"\\n", "{0}", "{1}"}));
  EXPECT_NE(Markers("%s: v%s"), Markers("%s: v"));
}

TEST(LanguageFiles, EveryNumberTheCodeUsesIsInBothFiles) {
  const fs::path root = SourceRoot();
  if (root.empty()) GTEST_SKIP() << "source tree not found above " << ProgramFolder();
  const auto used = NumbersUsedInCode(root / "src");
  EXPECT_FALSE(used.empty());
  for (int lcid : {1033, 2052}) {
    // Read the source tree's files, so that a missing text fails before the copy is made.
    const auto keys = Keys((root / "data/language" / (std::to_string(lcid) + ".lan")).string());
    for (int id : used) EXPECT_TRUE(keys.count(id)) << "text " << id << " is used but missing from " << lcid << ".lan";
  }
}

TEST(LanguageFiles, NoTextIsCut) {
  for (int lcid : kShipped) {
    LanguageTable table(ProgramFolder());
    table.set_language(lcid);
    for (int id : kNamedTexts) EXPECT_LT(table.Text(id).size(), LanguageTable::kMaxTextLength) << id;
  }
}
