#pragma once
// Key codes. Keys are held as Windows virtual-key codes everywhere in the
// program (key pickers, stored macros) and leave it as HID keyboard usages and
// modifier bits (key table and macro data sent to the mouse).
//
// Key events of our windows arrive as Linux key codes (evdev KEY_* numbers, or
// X11 key codes which are evdev + 8) and are translated here into virtual-key
// codes with the left and right modifier keys told apart, the keypad keys
// reported as keypad keys whatever the Num Lock state, and a display name from
// our own table.
#include <cstdint>
#include <functional>
#include <string>


namespace rodent {

// Virtual-key codes the program names explicitly.
namespace vk {
inline constexpr int kShift = 16, kControl = 17, kAlt = 18;
inline constexpr int kLeftWin = 91, kRightWin = 92, kApps = 93;
inline constexpr int kLeftShift = 160, kRightShift = 161;
inline constexpr int kLeftControl = 162, kRightControl = 163;
inline constexpr int kLeftAlt = 164, kRightAlt = 165;
inline constexpr int kNumpadEnter = 108;  // the keypad Enter (VK_SEPARATOR)
inline constexpr int kYen = 137;
// Program codes of the key pickers (not Windows virtual keys).
inline constexpr int kNonUsHash = 666, kProgram301 = 301, kProgram302 = 302;
}  // namespace vk

// HID keyboard usage of a virtual-key code; 0 when the key has no usage.
int VkToHidUsage(int vk);

// The bit of the HID modifier byte for a modifier key given as virtual key
// (160..165, 91, 92) or as HID usage (0xE0..0xE7). 0 gives 0; any other code is
// returned unchanged.
int ModifierBit(int code);

// True for the eight virtual keys that have a modifier bit (left/right Shift,
// Control, Alt and the two Windows keys).
bool IsModifierVk(int vk);

// The display name of a virtual-key code from our own table (the fixed names
// such as "Shift", "RShift", "Num Enter", "￥" included); empty when unknown.
std::u16string KeyName(int vk);

// Linux evdev key code -> virtual-key code; 0 when the key has none.
int EvdevToVk(int evdev_code);
// Virtual-key code -> Linux evdev key code; 0 when none.
int VkToEvdev(int vk);
// X11 key symbol -> virtual-key code (for views that give no key code); 0 when none.
int KeysymToVk(uint32_t keysym);

// Native key codes (X11 key codes, evdev + 8) and key symbols to virtual-key
// codes and back; the toolkit's key translator is built on it. Stateless.
class NativeKeyTable final {
 public:
  int NativeToVk(uint32_t native_code, uint32_t keysym) const;
  uint32_t VkToNative(int vk) const;
};

// One key event of our windows, as the view delivers it.
struct KeyInput {
  enum class Source {
    kEvdev,  // `code` is a Linux evdev key code (KEY_*)
    kX11,    // `code` is an X11 key code (evdev + 8), e.g. Qt's native scan code
    kVirtualKey,  // `code` is a Windows virtual-key code; `extended` is the E0 flag
  };
  Source source = Source::kEvdev;
  int code = 0;
  bool released = false;
  bool extended = false;  // only for kVirtualKey
  int scan_code = 0;      // only for kVirtualKey (0x7D marks the Yen key)
};

// The result of a translation.
struct KeyEvent {
  int kind = 0;      // 2 = keyboard event
  int released = 0;  // 0 = key down, 1 = key up
  int key = 0;       // virtual-key code, left/right resolved
  std::u16string name;
};

// Turns key events into KeyEvents (the key capture of the key page, the macro
// recorder and the event editor use it). Keeps the modifier state (the layout of the
// HID modifier byte, except that both Windows keys use bit 0x08), which tells
// left from right when a generic Shift, Control, Alt or Windows key is
// released. One translator per input stream, used from the UI thread only.
class KeyEventTranslator {
 public:
  // Whether a specific virtual key (160..165, 91, 92) is physically down; used
  // to resolve generic Shift/Control/Alt/Windows codes of kVirtualKey input.
  // By default the translator's own modifier state answers.
  using KeyStateQuery = std::function<bool(int vk)>;

  KeyEventTranslator() = default;
  explicit KeyEventTranslator(KeyStateQuery query) : query_(std::move(query)) {}

  // False (and `out` untouched) when the code is not a key we know.
  bool Translate(const KeyInput& input, KeyEvent* out);
  // A key event of our windows: the native code decides when there is one
  // (left and right told apart); otherwise the event's virtual key, a generic
  // Shift/Control/Alt resolved by the modifier rules.
  // `Raw` is the toolkit's raw key event (vk, native_code, keysym, released).
  template <class Raw>
  bool FromRawKey(const Raw& event, KeyEvent* out) {
    return FromNativeKey(event.vk, event.native_code, event.keysym, event.released, out);
  }
  bool FromNativeKey(int vk, uint32_t native_code, uint32_t keysym, bool released, KeyEvent* out);

  uint32_t modifier_state() const { return modifier_state_; }
  void Reset() { modifier_state_ = 0; }

 private:
  bool IsDown(int vk) const;
  int ResolveDown(int vk);
  int ResolveUp(int vk);
  void SetBitsOf(int vk, bool down);

  KeyStateQuery query_;
  uint32_t modifier_state_ = 0;
};

}  // namespace rodent
