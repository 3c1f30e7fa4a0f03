#include "pages/macro_texts.h"

#include <algorithm>

#include "common/text.h"
#include "common/texts.h"
#include "store/key_functions.h"

namespace rodent {

std::u16string MacroDisplayName(std::u16string_view stored) {
  return MacroDisplayName(stored, CurrentLanguageId());
}

std::u16string DelayEventText(int ms) { return ToU16(ms) + u" ms"; }
std::u16string DownEventText(std::u16string_view name) { return u"\u2193  " + std::u16string(name); }
std::u16string UpEventText(std::u16string_view name) { return u"\u2191  " + std::u16string(name); }

std::u16string MacroButtonName(int bits) {
  for (const MacroButton& b : kMacroButtons) {
    if (b.bits == bits) return b.name;
  }
  return {};
}

int ClampEditedDelay(long long ms) {
  return static_cast<int>(std::clamp<long long>(ms, kMinEditedDelay, kMaxEditedDelay));
}

}  // namespace rodent
