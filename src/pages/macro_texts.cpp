#include "pages/macro_texts.h"

#include <algorithm>

#include "common/text.h"
#include "common/texts.h"

namespace rodent {

namespace {
constexpr TextId kCustomText{351};
constexpr TextId kCopyText{31};

bool StartsWith(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::u16string_view s, std::u16string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
}  // namespace

std::u16string MacroDisplayName(std::u16string_view stored) {
  std::u16string shown(stored);
  for (std::u16string_view custom : {std::u16string_view(u"Custom"), std::u16string_view(u"自定义")}) {
    if (StartsWith(shown, custom)) {
      shown = LanText(kCustomText) + shown.substr(custom.size());
      break;
    }
  }
  for (std::u16string_view copy : {std::u16string_view(u"Copy"), std::u16string_view(u"复制")}) {
    if (EndsWith(shown, copy)) {
      std::u16string before = shown.substr(0, shown.find(copy));
      // "Jump Copy" keeps one blank before the localized word, not two.
      while (!before.empty() && before.back() == u' ') before.pop_back();
      shown = before + u" " + LanText(kCopyText);
      break;
    }
  }
  return shown;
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
