#pragma once
// Texts of the macro editor: the names macros are shown with, the lines of the
// record list ("↓  A", "120 ms", "↑  LB") and the mouse buttons an event can
// press. The key page shows macro names the same way (MacroDisplayName).
#include <string>
#include <string_view>

#include "store/key_functions.h"
#include "store/value_rules.h"

namespace rodent {

// The name a macro is shown with in the macro lists, in the current language
// (the buttons page shows it the same way). The stored name never changes.
std::u16string MacroDisplayName(std::u16string_view stored);

// Record list lines (DelayEventText, DownEventText, UpEventText,
// RecordedEventText) are in store/key_functions.h, shared with the import.

// The editor's and the recorder's limits, the mouse buttons an event can press
// and ClampEditedDelay are value rules (store/value_rules.h), shared with the
// macro file import.
inline constexpr int kRecordLimit = 30;      // events of one recording
inline constexpr int kInsertLimit = 200;     // items the insert menu still adds to

}  // namespace rodent
