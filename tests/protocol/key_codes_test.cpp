// Key codes: virtual key -> HID usage, modifier bits, names, and the
// translation of key events of our windows into key events with left and
// right modifiers told apart.
#include <gtest/gtest.h>

#include <set>

#include "protocol/key_codes.h"
#include "ui/key_input.h"
#include "common/text.h"

namespace rodent {
namespace {

TEST(KeyCodesTest, VirtualKeyToHidUsage) {
  const std::pair<int, int> cases[] = {
      {0x41, 0x04}, {0x5A, 0x1D}, {0x39, 0x26}, {0x31, 0x1E}, {0x30, 0x27}, {0x7C, 0x68},
      {0x87, 0x73}, {0x60, 0x62}, {0x61, 0x59}, {0x69, 0x61}, {0x70, 0x3A}, {0x7B, 0x45},
      {0x07, 0x00}, {0x0D, 0x28}, {0x6C, 0x58}, {0xE2, 0x64}, {0x88, 0x88}, {0x8B, 0x8B},
      {0xFE, 0xAF}, {0xA2, 0xE0}, {0xA1, 0xE5}, {0x5B, 0xE3}, {0x5C, 0xE7}, {666, 0x32},
      {302, 0xEB},  {301, 0xEC},  {300, 0x00}, {-1, 0x00},  {0xBD, 0x2D}, {0xC0, 0x35},
  };
  for (auto [vk, usage] : cases) EXPECT_EQ(VkToHidUsage(vk), usage) << "vk " << vk;
}

TEST(KeyCodesTest, ModifierBitOfVirtualKeyOrUsage) {
  const std::pair<int, int> cases[] = {
      {0xE1, 0x02}, {160, 0x02}, {0xE0, 0x01}, {162, 0x01}, {0xE3, 0x08}, {91, 0x08},
      {0xE7, 0x80}, {92, 0x80},  {165, 0x40},  {0, 0},      {0x04, 0x04}, {16, 16},
  };
  for (auto [code, bit] : cases) EXPECT_EQ(ModifierBit(code), bit) << "code " << code;
}

TEST(KeyCodesTest, EveryKnownKeyHasAName) {
  EXPECT_EQ(KeyName(160), u"Shift");
  EXPECT_EQ(KeyName(161), u"RShift");
  EXPECT_EQ(KeyName(163), u"RCtrl");
  EXPECT_EQ(KeyName(165), u"RAlt");
  EXPECT_EQ(KeyName(92), u"RWindows");
  EXPECT_EQ(KeyName(108), u"Num Enter");
  EXPECT_EQ(KeyName(137), u"￥");
  EXPECT_EQ(KeyName(0x41), u"A");
  EXPECT_EQ(KeyName(0x7B), u"F12");
  EXPECT_EQ(KeyName(0x87), u"F24");
  // Every key that reaches the mouse can be shown.
  for (int vk = 1; vk < 256; ++vk) {
    if (VkToHidUsage(vk) != 0) {
      EXPECT_FALSE(KeyName(vk).empty()) << "vk " << vk;
    }
  }
}

TEST(KeyCodesTest, NativeCodesRoundTrip) {
  NativeKeyTable table;
  // Every key with a Linux key code comes back as itself.
  int mapped = 0;
  for (int vk = 1; vk < 256; ++vk) {
    const uint32_t native = table.VkToNative(vk);
    if (native == 0) continue;
    ++mapped;
    EXPECT_EQ(table.NativeToVk(native, 0), vk) << "vk " << vk;
  }
  EXPECT_GT(mapped, 100);
  // X11 key codes of the modifiers (evdev + 8) tell left from right.
  EXPECT_EQ(table.NativeToVk(50, 0), 160);
  EXPECT_EQ(table.NativeToVk(62, 0), 161);
  EXPECT_EQ(table.NativeToVk(105, 0), 163);
  EXPECT_EQ(table.NativeToVk(108, 0), 165);
  EXPECT_EQ(table.NativeToVk(134, 0), 92);
  // Without a key code, the key symbol decides.
  EXPECT_EQ(table.NativeToVk(0, 'a'), 'A');
  EXPECT_EQ(table.NativeToVk(0, 0xFFE2), 161);
  EXPECT_EQ(table.NativeToVk(0, 0xFF95), 103);
  EXPECT_EQ(table.NativeToVk(0, 0x12345), 0);
}

KeyInput Vk(int code, bool released, bool extended = false, int scan = 0) {
  KeyInput in;
  in.source = KeyInput::Source::kVirtualKey;
  in.code = code;
  in.released = released;
  in.extended = extended;
  in.scan_code = scan;
  return in;
}

KeyInput Evdev(int code, bool released) {
  KeyInput in;
  in.source = KeyInput::Source::kEvdev;
  in.code = code;
  in.released = released;
  return in;
}

// Generic modifier codes are resolved with the physical key state: the left
// key is tested first.
TEST(KeyEventTranslatorTest, GenericModifiersResolvedByKeyState) {
  std::set<int> down;
  KeyEventTranslator t([&down](int vk) { return down.count(vk) != 0; });
  KeyEvent e;

  // Right Shift alone: 161 on down and up.
  down = {161};
  ASSERT_TRUE(t.Translate(Vk(16, false), &e));
  EXPECT_EQ(e.key, 161);
  EXPECT_EQ(e.name, u"RShift");
  EXPECT_EQ(e.released, 0);
  EXPECT_EQ(e.kind, 2);
  down = {};
  ASSERT_TRUE(t.Translate(Vk(16, true), &e));
  EXPECT_EQ(e.key, 161);
  EXPECT_EQ(e.released, 1);
  EXPECT_EQ(t.modifier_state(), 0u);

  // Left Shift held, then right Shift pressed: reported as 160; releasing the
  // right one while the left is still held reports 161.
  down = {160};
  ASSERT_TRUE(t.Translate(Vk(16, false), &e));
  EXPECT_EQ(e.key, 160);
  down = {160, 161};
  ASSERT_TRUE(t.Translate(Vk(16, false), &e));
  EXPECT_EQ(e.key, 160);
  down = {160};
  ASSERT_TRUE(t.Translate(Vk(16, true), &e));
  EXPECT_EQ(e.key, 161);
  down = {};
  ASSERT_TRUE(t.Translate(Vk(16, true), &e));
  EXPECT_EQ(e.key, 160);
  EXPECT_EQ(t.modifier_state(), 0u);

  // Control and Alt follow the same rules.
  down = {163};
  ASSERT_TRUE(t.Translate(Vk(17, false), &e));
  EXPECT_EQ(e.key, 163);
  EXPECT_EQ(e.name, u"RCtrl");
  EXPECT_EQ(t.modifier_state(), 0x10u);
  down = {164};
  ASSERT_TRUE(t.Translate(Vk(18, false), &e));
  EXPECT_EQ(e.key, 164);
  EXPECT_EQ(t.modifier_state(), 0x14u);

  // Windows: 91 becomes 92 when only the right key is down; both use bit 0x08.
  down = {92};
  ASSERT_TRUE(t.Translate(Vk(91, false), &e));
  EXPECT_EQ(e.key, 92);
  EXPECT_NE(t.modifier_state() & 0x08u, 0u);
}

TEST(KeyEventTranslatorTest, KeypadRulesForVirtualKeys) {
  KeyEventTranslator t;
  KeyEvent e;
  const std::pair<int, int> keypad[] = {{12, 101}, {33, 105}, {34, 99}, {35, 97},  {36, 103}, {37, 100},
                                        {38, 104}, {39, 102}, {40, 98}, {45, 96}, {46, 110}};
  for (auto [nav, pad] : keypad) {
    ASSERT_TRUE(t.Translate(Vk(nav, false), &e));
    EXPECT_EQ(e.key, pad) << "without E0: " << nav;
    ASSERT_TRUE(t.Translate(Vk(nav, false, true), &e));
    if (nav != 12) {
      EXPECT_EQ(e.key, nav) << "with E0: " << nav;
    }
  }
  ASSERT_TRUE(t.Translate(Vk(103, false), &e));
  EXPECT_EQ(e.name, u"Num 7");
  ASSERT_TRUE(t.Translate(Vk(13, false, true), &e));
  EXPECT_EQ(e.key, 108);
  EXPECT_EQ(e.name, u"Num Enter");
  ASSERT_TRUE(t.Translate(Vk(13, false, false), &e));
  EXPECT_EQ(e.key, 13);
  ASSERT_TRUE(t.Translate(Vk(255, false, false, 0x7D), &e));
  EXPECT_EQ(e.key, 137);
  EXPECT_EQ(e.name, u"￥");
  EXPECT_FALSE(t.Translate(Vk(255, false, false, 0x10), &e));
}

TEST(KeyEventTranslatorTest, LinuxKeyCodesKeepTheirSide) {
  KeyEventTranslator t;
  KeyEvent e;
  struct Case {
    int evdev;
    int vk;
    const char16_t* name;
  };
  const Case cases[] = {
      {42, 160, u"Shift"},     {54, 161, u"RShift"}, {29, 162, u"Ctrl"},   {97, 163, u"RCtrl"},
      {56, 164, u"Alt"},       {100, 165, u"RAlt"},  {125, 91, u"Windows"}, {126, 92, u"RWindows"},
      {71, 103, u"Num 7"},     {102, 36, u"Home"},   {96, 108, u"Num Enter"}, {28, 13, u"Enter"},
      {124, 137, u"￥"},        {30, 'A', u"A"},      {2, '1', u"1"},        {88, 123, u"F12"},
      {99, 44, u"Print Screen"}, {119, 19, u"Pause"}, {127, 93, u"Application"}, {69, 144, u"Num Lock"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(t.Translate(Evdev(c.evdev, false), &e)) << c.evdev;
    EXPECT_EQ(e.key, c.vk) << c.evdev;
    EXPECT_EQ(e.name, c.name) << c.evdev;
    ASSERT_TRUE(t.Translate(Evdev(c.evdev, true), &e));
    EXPECT_EQ(e.key, c.vk) << c.evdev;
    EXPECT_EQ(e.released, 1);
  }
  EXPECT_EQ(t.modifier_state(), 0u);
  // Left Shift held, right Shift pressed and released: each reported as itself.
  ASSERT_TRUE(t.Translate(Evdev(42, false), &e));
  ASSERT_TRUE(t.Translate(Evdev(54, false), &e));
  EXPECT_EQ(e.key, 161);
  EXPECT_EQ(t.modifier_state(), 0x22u);
  ASSERT_TRUE(t.Translate(Evdev(54, true), &e));
  EXPECT_EQ(e.key, 161);
  EXPECT_EQ(t.modifier_state(), 0x02u);
  EXPECT_FALSE(t.Translate(Evdev(0, false), &e));
  EXPECT_FALSE(t.Translate(Evdev(240, false), &e));
}

TEST(KeyEventTranslatorTest, RawKeyEventsOfTheToolkit) {
  KeyEventTranslator t;
  KeyEvent e;
  RawKeyEvent raw;
  raw.native_code = 62;  // X11 right Shift
  raw.vk = 16;           // a view that only knows the generic key
  ASSERT_TRUE(t.FromRawKey(raw, &e));
  EXPECT_EQ(e.key, 161);
  // No native code: the virtual key as given (the headless user).
  raw = {};
  raw.vk = 0x41;
  ASSERT_TRUE(t.FromRawKey(raw, &e));
  EXPECT_EQ(e.key, 0x41);
  raw.vk = 36;  // Home stays Home
  ASSERT_TRUE(t.FromRawKey(raw, &e));
  EXPECT_EQ(e.key, 36);
  raw.vk = 0;
  raw.keysym = 0xFF8D;  // KP_Enter
  ASSERT_TRUE(t.FromRawKey(raw, &e));
  EXPECT_EQ(e.key, 108);
}

}  // namespace
}  // namespace rodent
