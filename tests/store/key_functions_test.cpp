// What a button's function shows: the fixed names of each family, the saved
// text where a family has none, keyboard keys with their modifiers, and
// default macro names in the current language.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "store/key_functions.h"
#include "store/value_rules.h"

namespace rodent {
namespace {

// Text n is "t<n>"; 351 is the current language's word for "custom".
class NumberTexts final : public TextSource {
 public:
  std::u16string custom = u"Custom";
  std::u16string Text(int id) override { return id == 351 ? custom : u"t" + ToU16(id); }
};

class KeyFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTextSource(&texts_); }
  void TearDown() override { SetTextSource(nullptr); }
  NumberTexts texts_;
};

TEST_F(KeyFunctionsTest, DisplayTextOfEveryFamily) {
  struct Case {
    int type, value;
    const char* shown;
  } cases[] = {
      {1, 1, "t106"},  {1, 2, "t108"},  {1, 3, "t107"},  {1, 4, "t180"},  {1, 7, "t112"},  {1, 10, "t115"},
      {1, 11, "saved"}, {2, 4, "saved"}, {3, 1, "t120"},  {3, 3, "t124"},  {3, 8, "t119"},  {3, 9, "saved"},
      {5, 1, "saved"}, {6, 1, "t151"},  {6, 2, "saved"}, {6, 3, "t152"},  {6, 6, "t155"},  {7, 9, "t161"},
      {8, 1, "t127"},  {8, 8, "t134"},  {8, 9, "t31"},   {8, 10, "t32"},  {8, 11, "t36"},  {8, 12, "saved"},
      {9, 1, "t139"},  {10, 1, "saved"},
  };
  for (const Case& c : cases) {
    KeyAssignment row;
    row.macro_type = c.type;
    row.macro_value = c.value;
    row.macro_desc = u"saved";
    EXPECT_EQ(ToUtf8(KeyDisplayText(row, 1033)), c.shown) << c.type << "/" << c.value;
  }
}

TEST_F(KeyFunctionsTest, ModifierAndKeyTexts) {
  struct Case {
    int bits;
    const char16_t* key;
    const char* text;
  } cases[] = {
      {0x07, u"A", "Shift + Ctrl + Alt + A"}, {0x08, u"", "Win"},        {0x0F, u"", "Shift + Ctrl + Win + Alt"},
      {0x02, u"F5", "Shift + F5"},            {0, u"Enter", "Enter"},   {0x0C, u"Tab", "Win + Alt + Tab"},
      {0, u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(KeyboardText(c.bits, c.key)), c.text) << c.bits;
}

// Rows saved with the older "+ " join keep their text and show with one
// spacing rule; a key name holding '+' or a word that only starts like a
// modifier is left alone.
TEST_F(KeyFunctionsTest, SavedKeyboardTextsShowOneSpacing) {
  struct Case {
    const char16_t* saved;
    const char* shown;
  } cases[] = {
      {u"Shift+ Ctrl + F5", "Shift + Ctrl + F5"},
      {u"Shift+ Ctrl+ Win+ Alt", "Shift + Ctrl + Win + Alt"},
      {u"Ctrl + C", "Ctrl + C"},
      {u"Alt + Num +", "Alt + Num +"},
      {u"Num +", "Num +"},
      {u"Shifted", "Shifted"},
      {u"Win", "Win"},
  };
  for (const Case& c : cases) {
    KeyAssignment row;
    row.macro_type = 2;
    row.macro_value = 4;
    row.macro_desc = c.saved;
    EXPECT_EQ(ToUtf8(KeyDisplayText(row, 1033)), c.shown) << ToUtf8(c.saved);
  }
}

TEST_F(KeyFunctionsTest, MacroNamesInTheCurrentLanguage) {
  struct Case {
    int lcid;
    const char16_t* custom;  // text 351 of that language
    const char16_t* name;
    const char* shown;
  } cases[] = {
      {2052, u"自定义", u"Custom 3 Copy", "自定义 3 复制"},
      {2052, u"自定义", u"自定义 3 复制", "自定义 3 复制"},  // its own words stay
      {1033, u"Custom", u"自定义 2", "Custom 2"},
      {1033, u"Custom", u"カスタム 4 複製", "Custom 4 Copy"},
      {1049, u"Пользовательский", u"Custom 1", "Пользовательский 1"},
      {1041, u"カスタム", u"自定義 5 複製", "カスタム 5 複製"},  // the same copy word as 1028: kept
      {1033, u"Custom", u"Copy of Copy", "Copy of Copy"},     // not another language's word
      {1033, u"Custom", u"复制 复制", "复制 Copy"},           // only the word at the end is the mark
      {1036, u"Personnalisé", u"Custom 3 Copy", "Custom 3 Copy"},  // other languages: unchanged
      {2052, u"自定义", u"Cust", "Cust"},
      {2052, u"自定义", u"", ""},
  };
  for (const Case& c : cases) {
    texts_.custom = c.custom;
    EXPECT_EQ(ToUtf8(MacroDisplayName(c.name, c.lcid)), c.shown) << ToUtf8(c.name) << " under " << c.lcid;
  }
  // A macro assignment shows its name that way.
  texts_.custom = u"自定义";
  KeyAssignment row;
  row.macro_type = kKeyMacro;
  row.macro_value = 3;
  row.macro_desc = u"Custom 3 Copy";
  EXPECT_EQ(ToUtf8(KeyDisplayText(row, 2052)), "自定义 3 复制");
}

TEST_F(KeyFunctionsTest, FamilyListsOfferOnlyValuesTheKeyCheckAccepts) {
  for (int family : {1, 3, 5, 6, 8}) {
    const auto choices = FamilyChoices(family);
    ASSERT_FALSE(choices.empty()) << family;
    EXPECT_LT(FamilyFirstShown(family), static_cast<int>(choices.size()));
    for (const KeyChoice& c : choices) {
      EXPECT_TRUE(CheckKeyFunction(family, c.value, 0, 0)) << family << "/" << c.value;
      EXPECT_EQ(FindChoice(family, c.value), &c);
    }
  }
  EXPECT_EQ(FamilyChoices(1).size(), 6u);
  EXPECT_EQ(FamilyChoices(3).size(), 8u);
  EXPECT_EQ(FamilyChoices(8).size(), 11u);
  EXPECT_EQ(FamilyChoices(3)[static_cast<size_t>(FamilyFirstShown(3))].value, 1);
  EXPECT_EQ(FamilyChoices(8)[static_cast<size_t>(FamilyFirstShown(8))].value, 3);
  EXPECT_EQ(ToUtf8(ChoiceText(FamilyChoices(5)[1])), "DPI +");
  EXPECT_TRUE(FamilyChoices(2).empty());
}

}  // namespace
}  // namespace rodent
