/*
 * Holds one process-wide text source in an atomic pointer; lookups give empty text or language 0
 * while none is installed.
 */
#include "common/texts.h"

#include <atomic>

namespace rodent {
namespace {
std::atomic<TextSource*> g_source{nullptr};
}

void SetTextSource(TextSource* source) { g_source.store(source); }

std::u16string LanText(TextId id) {
  TextSource* s = g_source.load();
  return s ? s->Text(static_cast<int>(id)) : std::u16string();
}

int CurrentLanguageId() {
  TextSource* s = g_source.load();
  return s ? s->LanguageId() : 0;
}

}  // namespace rodent
