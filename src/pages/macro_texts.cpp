/*
 * Forwards to the two-argument overload, passing the current language id.
 */
#include "pages/macro_texts.h"

#include "common/text.h"
#include "common/texts.h"
#include "store/key_functions.h"

namespace rodent {

std::u16string MacroDisplayName(std::u16string_view stored) {
  return MacroDisplayName(stored, CurrentLanguageId());
}


}  // namespace rodent
