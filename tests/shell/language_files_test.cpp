// The shipped language files: English and Simplified Chinese hold every text
// the program asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/paths.h"
#include "shell/language_table.h"

using namespace rodent;
namespace fs = std::filesystem;

namespace {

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

// The numbers a language file defines (keys of section LAN).
std::set<int> Keys(const std::string& path) {
  std::ifstream in(path);
  std::set<int> keys;
  std::string line;
  bool in_lan = false;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) in_lan = line.starts_with("[LAN]");
    else if (in_lan && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
      keys.insert(std::stoi(line.substr(0, line.find('='))));
  }
  return keys;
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

TEST(LanguageFiles, EnglishAndChineseHoldEveryNamedText) {
  for (int lcid : {1033, 2052}) {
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
  for (int lcid : {1033, 2052}) {
    LanguageTable table(ProgramFolder());
    table.set_language(lcid);
    for (int id : kNamedTexts) EXPECT_LT(table.Text(id).size(), LanguageTable::kMaxTextLength) << id;
  }
}
