/*
 * Converts keys between the program's virtual-key codes, HID usages, Linux evdev codes, X11 native
 * key codes and keysyms, and names them for display. The lookup tables are fixed arrays searched
 * linearly, except the HID usages, which are built once into a 256-entry array. KeyEventTranslator
 * turns one input into a KeyEvent: Translate brings the code to a virtual key, drops codes without
 * a name, and then either records the modifier bit (evdev and X11 codes, which tell sides apart)
 * or resolves generic Shift, Ctrl and Alt to a side through ResolveDown and ResolveUp, using the
 * recorded bits and, when set, the query callback.
 */
#include "protocol/key_codes.h"

#include <array>
#include <utility>

namespace rodent {

namespace {

// HID usages of the virtual keys that have one; built once from ranges and
// single entries.
struct UsageTable {
  std::array<uint8_t, 256> usage{};
  UsageTable() {
    // For 'A' (0x41): 0x41 - 61 = 4, and 'Z' gives 29; the ranges below work the same way, e.g. F1
    // (0x70) - 54 = 58.
    for (int k = 0x41; k <= 0x5A; ++k) usage[k] = static_cast<uint8_t>(k - 61);   // A..Z
    for (int k = 0x31; k <= 0x39; ++k) usage[k] = static_cast<uint8_t>(k - 19);   // 1..9
    for (int k = 0x70; k <= 0x7B; ++k) usage[k] = static_cast<uint8_t>(k - 54);   // F1..F12
    for (int k = 0x61; k <= 0x69; ++k) usage[k] = static_cast<uint8_t>(k - 8);    // keypad 1..9
    for (int k = 0x7C; k <= 0x87; ++k) usage[k] = static_cast<uint8_t>(k - 20);   // F13..F24
    // These four keep their own value as usage.
    for (int k = 0x88; k <= 0x8B; ++k) usage[k] = static_cast<uint8_t>(k);        // international
    const std::pair<int, int> singles[] = {
        {0x30, 0x27}, {0x0D, 0x28}, {0x1B, 0x29}, {0x08, 0x2A}, {0x09, 0x2B}, {0x20, 0x2C},
        {0xBD, 0x2D}, {0xBB, 0x2E}, {0xDB, 0x2F}, {0xDD, 0x30}, {0xDC, 0x31}, {0xBA, 0x33},
        {0xDE, 0x34}, {0xC0, 0x35}, {0xBC, 0x36}, {0xBE, 0x37}, {0xBF, 0x38}, {0x14, 0x39},
        {0x2C, 0x46}, {0x91, 0x47}, {0x13, 0x48}, {0x2D, 0x49}, {0x24, 0x4A}, {0x21, 0x4B},
        {0x2E, 0x4C}, {0x23, 0x4D}, {0x22, 0x4E}, {0x27, 0x4F}, {0x25, 0x50}, {0x28, 0x51},
        {0x26, 0x52}, {0x90, 0x53}, {0x6F, 0x54}, {0x6A, 0x55}, {0x6D, 0x56}, {0x6B, 0x57},
        {0x6C, 0x58}, {0x60, 0x62}, {0x6E, 0x63}, {0xE2, 0x64}, {0x5D, 0x65}, {0xFE, 0xAF},
        {0xA2, 0xE0}, {0xA0, 0xE1}, {0xA4, 0xE2}, {0x5B, 0xE3}, {0xA3, 0xE4}, {0xA1, 0xE5},
        {0xA5, 0xE6}, {0x5C, 0xE7},
    };
    // Entries left at 0 mean the key has no usage.
    for (const auto& [k, u] : singles) usage[k] = static_cast<uint8_t>(u);
  }
};

const UsageTable& Usages() {
  // Built on first use; the local static makes that initialisation happen once even with several
  // threads.
  static const UsageTable table;
  return table;
}

// Modifier keys: virtual key, HID usage, bit.
struct Modifier {
  int vk;
  int usage;
  int bit;
};
// The order gives the bits 0x01..0x80 of a modifier byte: left Ctrl, Shift, Alt, Win, then the
// right ones.
constexpr Modifier kModifiers[] = {
    {vk::kLeftControl, 0xE0, 0x01}, {vk::kLeftShift, 0xE1, 0x02}, {vk::kLeftAlt, 0xE2, 0x04},
    {vk::kLeftWin, 0xE3, 0x08},     {vk::kRightControl, 0xE4, 0x10}, {vk::kRightShift, 0xE5, 0x20},
    {vk::kRightAlt, 0xE6, 0x40},    {vk::kRightWin, 0xE7, 0x80},
};

// Display names. The fixed names (Shift, RShift, Ctrl, ..., Num Enter, ￥) are
// part of the program's vocabulary; the rest follow the usual key-cap names.
struct NameEntry {
  int vk;
  const char16_t* name;
};
constexpr NameEntry kNames[] = {
    {8, u"Backspace"},      {9, u"Tab"},           {12, u"Clear"},         {13, u"Enter"},
    {16, u"Shift"},         {17, u"Ctrl"},         {18, u"Alt"},           {19, u"Pause"},
    {20, u"Caps Lock"},     {27, u"Esc"},          {32, u"Space"},         {33, u"Page Up"},
    {34, u"Page Down"},     {35, u"End"},          {36, u"Home"},          {37, u"Left"},
    {38, u"Up"},            {39, u"Right"},        {40, u"Down"},          {44, u"Print Screen"},
    {45, u"Insert"},        {46, u"Delete"},       {91, u"Windows"},       {92, u"RWindows"},
    {93, u"Application"},   {96, u"Num 0"},        {97, u"Num 1"},         {98, u"Num 2"},
    {99, u"Num 3"},         {100, u"Num 4"},       {101, u"Num 5"},        {102, u"Num 6"},
    {103, u"Num 7"},        {104, u"Num 8"},       {105, u"Num 9"},        {106, u"Num *"},
    {107, u"Num +"},        {108, u"Num Enter"},   {109, u"Num -"},        {110, u"Num Del"},
    {111, u"Num /"},        {136, u"Katakana/Hiragana"}, {137, u"￥"},     {138, u"Henkan"},
    {139, u"Muhenkan"},     {144, u"Num Lock"},    {145, u"Scroll Lock"},  {160, u"Shift"},
    {161, u"RShift"},       {162, u"Ctrl"},        {163, u"RCtrl"},        {164, u"Alt"},
    {165, u"RAlt"},         {173, u"Mute"},        {174, u"Volume Down"},  {175, u"Volume Up"},
    {176, u"Next Track"},   {177, u"Previous Track"}, {178, u"Stop"},      {179, u"Play/Pause"},
    {186, u";"},            {187, u"="},           {188, u","},            {189, u"-"},
    {190, u"."},            {191, u"/"},           {192, u"`"},            {219, u"["},
    {220, u"\\"},           {221, u"]"},           {222, u"'"},            {226, u"\\|"},
    {254, u"Clear"},
};

// Linux evdev key code -> virtual key.
struct EvdevEntry {
  int code;
  int vk;
};
constexpr EvdevEntry kEvdev[] = {
    {1, 27},    {12, 189},  {13, 187},  {14, 8},    {15, 9},    {26, 219},  {27, 221},
    {28, 13},   {29, 162},  {39, 186},  {40, 222},  {41, 192},  {42, 160},  {43, 220},
    {51, 188},  {52, 190},  {53, 191},  {54, 161},  {55, 106},  {56, 164},  {57, 32},
    {58, 20},   {69, 144},  {70, 145},  {71, 103},  {72, 104},  {73, 105},  {74, 109},
    {75, 100},  {76, 101},  {77, 102},  {78, 107},  {79, 97},   {80, 98},   {81, 99},
    {82, 96},   {83, 110},  {86, 226},  {87, 122},  {88, 123},  {92, 138},  {93, 136},
    {94, 139},  {96, 108},  {97, 163},  {98, 111},  {99, 44},   {100, 165}, {102, 36},
    {103, 38},  {104, 33},  {105, 37},  {106, 39},  {107, 35},  {108, 40},  {109, 34},
    {110, 45},  {111, 46},  {113, 173}, {114, 174}, {115, 175}, {119, 19},  {124, 137},
    {125, 91},  {126, 92},  {127, 93},  {163, 176}, {164, 179}, {165, 177}, {166, 178},
};

// X11 key symbols of the keys that are not letters or digits.
struct KeysymEntry {
  uint32_t sym;
  int vk;
};
constexpr KeysymEntry kKeysyms[] = {
    {0xFF08, 8},   {0xFF09, 9},   {0xFF0D, 13},  {0xFF13, 19},  {0xFF14, 145}, {0xFF1B, 27},
    {0xFF50, 36},  {0xFF51, 37},  {0xFF52, 38},  {0xFF53, 39},  {0xFF54, 40},  {0xFF55, 33},
    {0xFF56, 34},  {0xFF57, 35},  {0xFF61, 44},  {0xFF63, 45},  {0xFF67, 93},  {0xFF7F, 144},
    {0xFF8D, 108}, {0xFF95, 103}, {0xFF96, 100}, {0xFF97, 104}, {0xFF98, 102}, {0xFF99, 98},
    {0xFF9A, 105}, {0xFF9B, 99},  {0xFF9C, 97},  {0xFF9D, 101}, {0xFF9E, 96},  {0xFF9F, 110},
    {0xFFAA, 106}, {0xFFAB, 107}, {0xFFAD, 109}, {0xFFAE, 110}, {0xFFAF, 111}, {0xFFE1, 160},
    {0xFFE2, 161}, {0xFFE3, 162}, {0xFFE4, 163}, {0xFFE5, 20},  {0xFFE9, 164}, {0xFFEA, 165},
    {0xFFEB, 91},  {0xFFEC, 92},  {0xFFFF, 46},  {0x20, 32},    {0x27, 222},   {0x2C, 188},
    {0x2D, 189},   {0x2E, 190},   {0x2F, 191},   {0x3B, 186},   {0x3D, 187},   {0x5B, 219},
    {0x5C, 220},   {0x5D, 221},   {0x60, 192},   {0xA5, 137},
};

// evdev letter rows: KEY_Q..KEY_P, KEY_A..KEY_L, KEY_Z..KEY_M.
constexpr char kRowQ[] = "QWERTYUIOP";
constexpr char kRowA[] = "ASDFGHJKL";
constexpr char kRowZ[] = "ZXCVBNM";

}  // namespace

int VkToHidUsage(int code) {
  // Codes outside 0..255 have usages only for the three named keys below; 0 means none.
  if (code >= 0 && code < 256) return Usages().usage[code];
  if (code == vk::kNonUsHash) return 0x32;
  if (code == vk::kProgram302) return 0xEB;
  if (code == vk::kProgram301) return 0xEC;
  return 0;
}

int ModifierBit(int code) {
  for (const auto& m : kModifiers) {
    // Matches a virtual key or a HID usage alike; anything else is returned unchanged, not as 0.
    if (m.vk == code || m.usage == code) return m.bit;
  }
  return code;
}

bool IsModifierVk(int code) {
  for (const auto& m : kModifiers) {
    if (m.vk == code) return true;
  }
  return false;
}

std::u16string KeyName(int code) {
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
    return std::u16string(1, static_cast<char16_t>(code));
  }
  // n = code - 111: 112 gives "F1", 123 gives n = 12 and so "F12".
  if (code >= 112 && code <= 135) {  // F1..F24
    std::u16string name = u"F";
    int n = code - 111;
    if (n >= 10) name += static_cast<char16_t>(u'0' + n / 10);
    name += static_cast<char16_t>(u'0' + n % 10);
    return name;
  }
  // 16 and 160 share the name "Shift", so a name does not tell the code.
  for (const auto& e : kNames) {
    if (e.vk == code) return e.name;
  }
  // An empty name marks a code that Translate rejects.
  return {};
}

int VkToEvdev(int code) {
  // evdev numbers KEY_1..KEY_9 as 2..10 and KEY_0 as 11.
  if (code >= '1' && code <= '9') return 2 + (code - '1');
  if (code == '0') return 11;
  // Each row's evdev codes are consecutive: 'W' is at index 1 of kRowQ, so 17.
  for (int i = 0; kRowQ[i]; ++i) if (kRowQ[i] == code) return 16 + i;
  for (int i = 0; kRowA[i]; ++i) if (kRowA[i] == code) return 30 + i;
  for (int i = 0; kRowZ[i]; ++i) if (kRowZ[i] == code) return 44 + i;
  // F1..F10 and F13..F24 are runs; F11 and F12 (122, 123) come from kEvdev, as 87 and 88.
  if (code >= 112 && code <= 121) return 59 + (code - 112);
  if (code >= 124 && code <= 135) return 183 + (code - 124);
  for (const auto& e : kEvdev) {
    if (e.vk == code) return e.code;
  }
  return 0;
}

int KeysymToVk(uint32_t sym) {
  // Lower-case letter keysyms map to the upper-case virtual key; letters and digits need no table.
  if (sym >= 'a' && sym <= 'z') return static_cast<int>(sym - 'a' + 'A');
  if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) return static_cast<int>(sym);
  // Keysyms 0xFFBE..0xFFD5 are F1..F24 in order, so 0xFFC9 (offset 11) gives 123, F12.
  if (sym >= 0xFFBE && sym <= 0xFFD5) return static_cast<int>(112 + (sym - 0xFFBE));  // F1..F24
  if (sym >= 0xFFB0 && sym <= 0xFFB9) return static_cast<int>(96 + (sym - 0xFFB0));   // KP_0..KP_9
  for (const auto& e : kKeysyms) {
    if (e.sym == sym) return e.vk;
  }
  return 0;
}

int NativeKeyTable::NativeToVk(uint32_t native_code, uint32_t keysym) const {
  // Native codes are evdev codes plus 8; below 8 there is no evdev code, and an unmapped one falls
  // back to the keysym.
  if (native_code >= 8) {
    const int code = EvdevToVk(static_cast<int>(native_code) - 8);
    if (code != 0) return code;
  }
  return KeysymToVk(keysym);
}

uint32_t NativeKeyTable::VkToNative(int code) const {
  const int evdev = VkToEvdev(code);
  // 0 when the virtual key has no evdev code; otherwise, e.g. 'A' -> 30 -> 38.
  return evdev > 0 ? static_cast<uint32_t>(evdev + 8) : 0;
}

int EvdevToVk(int code) {
  // Mirror of VkToEvdev: the same runs and rows first, then kEvdev searched by code.
  if (code >= 2 && code <= 10) return '1' + (code - 2);  // KEY_1..KEY_9
  if (code == 11) return '0';
  if (code >= 16 && code <= 25) return kRowQ[code - 16];
  if (code >= 30 && code <= 38) return kRowA[code - 30];
  if (code >= 44 && code <= 50) return kRowZ[code - 44];
  if (code >= 59 && code <= 68) return 112 + (code - 59);   // F1..F10
  if (code >= 183 && code <= 194) return 124 + (code - 183);  // F13..F24
  for (const auto& e : kEvdev) {
    if (e.code == code) return e.vk;
  }
  return 0;
}

// ---------------------------------------------------------------------------

namespace {
int BitOfVk(int code) {
  // Both Windows keys set and clear one bit, 0x08, so the state cannot tell which is down;
  // ResolveDown and ResolveUp use the query for that.
  if (code == vk::kRightWin) return 0x08;  // both Windows keys share bit 0x08
  for (const auto& m : kModifiers) {
    if (m.vk == code) return m.bit;
  }
  return 0;
}
}  // namespace

bool KeyEventTranslator::IsDown(int code) const {
  // With a query installed, the live key state answers; without one, the recorded bit does.
  if (query_) return query_(code);
  return (modifier_state_ & static_cast<uint32_t>(BitOfVk(code))) != 0;
}

void KeyEventTranslator::SetBitsOf(int code, bool down) {
  const uint32_t bit = static_cast<uint32_t>(BitOfVk(code));
  if (down) {
    modifier_state_ |= bit;
  } else {
    modifier_state_ &= ~bit;
  }
}

// Turns a generic Shift, Ctrl or Alt press into its side: the side that IsDown reports, left
// first, and records that side's bit. Side-specific modifiers only record their bit.
int KeyEventTranslator::ResolveDown(int code) {
  struct Generic {
    int generic, left, right;
  };
  constexpr Generic kGeneric[] = {{vk::kShift, vk::kLeftShift, vk::kRightShift},
                                  {vk::kControl, vk::kLeftControl, vk::kRightControl},
                                  {vk::kAlt, vk::kLeftAlt, vk::kRightAlt}};
  for (const auto& g : kGeneric) {
    if (code != g.generic) continue;
    if (IsDown(g.left)) {
      code = g.left;
    } else if (IsDown(g.right)) {
      code = g.right;
    } else {
      return code;  // neither side is down: left as it came
    }
    SetBitsOf(code, true);
    return code;
  }
  if (code == vk::kLeftWin) {
    // The shared Windows bit is set before the side is chosen; the right key is reported only when
    // the query shows it down and the left one up.
    modifier_state_ |= 0x08;
    if (query_ && !query_(vk::kLeftWin) && query_(vk::kRightWin)) return vk::kRightWin;
    return code;
  }
  if (code == vk::kRightWin || (code >= vk::kLeftShift && code <= vk::kRightAlt)) {
    SetBitsOf(code, true);
  }
  return code;
}

// For a generic release, the left side is reported when its bit was set and the query no longer
// shows it down; in every other case the right side is reported and its bit cleared, so with no
// query and the left bit clear, Shift up gives kRightShift.
int KeyEventTranslator::ResolveUp(int code) {
  struct Generic {
    int generic, left, right, left_bit, right_bit;
  };
  constexpr Generic kGeneric[] = {
      {vk::kShift, vk::kLeftShift, vk::kRightShift, 0x02, 0x20},
      {vk::kControl, vk::kLeftControl, vk::kRightControl, 0x01, 0x10},
      {vk::kAlt, vk::kLeftAlt, vk::kRightAlt, 0x04, 0x40}};
  for (const auto& g : kGeneric) {
    if (code != g.generic) continue;
    const bool left_was_down = (modifier_state_ & static_cast<uint32_t>(g.left_bit)) != 0;
    // The state bit is the record of the press; the query tells whether the
    // key is still physically down (with no query, the released key is up).
    const bool left_still_down = query_ ? query_(g.left) : false;
    if (left_was_down && !left_still_down) {
      modifier_state_ &= ~static_cast<uint32_t>(g.left_bit);
      return g.left;
    }
    modifier_state_ &= ~static_cast<uint32_t>(g.right_bit);
    return g.right;
  }
  if (code == vk::kLeftWin) {
    const bool was_set = (modifier_state_ & 0x08) != 0;
    const bool left_still_down = query_ ? query_(vk::kLeftWin) : false;
    // The shared bit is cleared whichever side is reported.
    modifier_state_ &= ~0x08u;
    return (was_set && !left_still_down) ? vk::kLeftWin : vk::kRightWin;
  }
  if (code == vk::kRightWin || (code >= vk::kLeftShift && code <= vk::kRightAlt)) {
    SetBitsOf(code, false);
  }
  return code;
}

bool KeyEventTranslator::FromNativeKey(int vk, uint32_t native_code, uint32_t keysym, bool released,
                                       KeyEvent* out) {
  KeyInput input;
  input.released = released;
  // A native code with an evdev mapping goes through the X11 path unchanged, since Translate
  // subtracts the 8 itself.
  if (native_code >= 8 && EvdevToVk(static_cast<int>(native_code) - 8) != 0) {
    input.source = KeyInput::Source::kX11;
    input.code = static_cast<int>(native_code);
  } else {
    input.source = KeyInput::Source::kVirtualKey;
    input.code = vk != 0 ? vk : KeysymToVk(keysym);
    // A view without key codes reports keypad keys as keypad keys already;
    // mark the event extended so that the keypad rules leave it alone.
    input.extended = true;
    // Enter stays unextended so that Translate does not turn it into kNumpadEnter.
    if (input.code == 13) input.extended = false;
  }
  return Translate(input, out);
}

bool KeyEventTranslator::Translate(const KeyInput& input, KeyEvent* out) {
  int code = 0;
  switch (input.source) {
    case KeyInput::Source::kEvdev:
      code = EvdevToVk(input.code);
      break;
    case KeyInput::Source::kX11:
      code = EvdevToVk(input.code - 8);
      break;
    case KeyInput::Source::kVirtualKey:
      code = input.code;
      if (!input.extended) {
        // Keypad keys with Num Lock off arrive as navigation keys without the
        // E0 flag: report them as the keypad keys they are.
        constexpr std::pair<int, int> kKeypad[] = {{12, 101}, {33, 105}, {34, 99},  {35, 97},
                                                   {36, 103}, {37, 100}, {38, 104}, {39, 102},
                                                   {40, 98},  {45, 96},  {46, 110}};
        // E.g. Home (36) without the extended flag becomes 103, which KeyName calls "Num 7".
        for (const auto& [from, to] : kKeypad) {
          if (code == from) {
            code = to;
            break;
          }
        }
      } else if (code == 13) {
        code = vk::kNumpadEnter;
      }
      // Only virtual key 255 with scan code 0x7D becomes kYen; 255 otherwise has no name and is
      // rejected below.
      if (code == 255 && input.scan_code == 0x7D) code = vk::kYen;
      break;
  }
  // Codes outside 1..255 or without a display name produce no event and leave the modifier state
  // untouched.
  if (code <= 0 || code > 255 || KeyName(code).empty()) return false;
  if (input.source == KeyInput::Source::kVirtualKey) {
    code = input.released ? ResolveUp(code) : ResolveDown(code);
  } else {
    // Linux key codes tell left from right themselves; only keep the state.
    SetBitsOf(code, !input.released);
  }
  out->kind = 2;
  out->released = input.released ? 1 : 0;
  out->key = code;
  out->name = KeyName(code);
  return true;
}

}  // namespace rodent
