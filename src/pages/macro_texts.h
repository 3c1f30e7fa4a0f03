#pragma once
// Texts of the macro editor: the names macros are shown with, the lines of the
// record list ("↓  A", "120 ms", "↑  LB") and the mouse buttons an event can
// press. The key page shows macro names the same way (MacroDisplayName).
#include <string>
#include <string_view>

namespace rodent {

// The name a macro is shown with in the macro lists, in the current language
// (the buttons page shows it the same way). The stored name never changes.
std::u16string MacroDisplayName(std::u16string_view stored);

// Record list lines.
std::u16string DelayEventText(int ms);
std::u16string DownEventText(std::u16string_view name);
std::u16string UpEventText(std::u16string_view name);

// The mouse buttons of the event editor and the insert menu, by their bits.
struct MacroButton {
  const char16_t* name;
  int bits;
};
inline constexpr MacroButton kMacroButtons[] = {
    {u"LB", 1}, {u"RB", 2}, {u"MB", 4}, {u"Forward", 16}, {u"Backward", 8},
};
// The name of button bits; empty when no single button has them.
std::u16string MacroButtonName(int bits);

// Limits of the editor and the recorder.
inline constexpr int kMinEditedDelay = 1;
inline constexpr int kMaxEditedDelay = 10000;
inline constexpr int kMaxRecordedDelay = 31000;
inline constexpr int kRecordLimit = 30;      // events of one recording
inline constexpr int kInsertLimit = 200;     // items the insert menu still adds to
inline constexpr int kDefaultFixedDelay = 10;
inline constexpr int kMaxPlayTimes = 255;    // the mouse keeps the count in one byte

// A delay typed into the event editor, limited to 1..10000 ms.
int ClampEditedDelay(long long ms);

}  // namespace rodent
