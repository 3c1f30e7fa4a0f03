/*
 * Routes raw key events to one registered window. Each event is parked in a map under a fresh
 * handle, wm::kInput is sent synchronously with that handle, and the entry is then erased, so
 * GetRawKeyEvent only finds the event during the send. The translator pointer is atomic; the
 * target, the map and the handle counter are UI-thread state.
 */
#include "ui/key_input.h"

#include <atomic>
#include <map>

#include "ui/mwindow.h"
#include "ui/ui_backend.h"
#include "ui/ui_loop.h"

namespace rodent {
namespace {
std::atomic<KeyTranslator*> g_translator{nullptr};
// UI thread only.
MWindow* g_target = nullptr;
// Handles count up from 1 and are erased after their send, so a handle kept past its message finds
// nothing.
std::map<LParam, RawKeyEvent> g_events;
LParam g_next_handle = 1;
}  // namespace

void SetKeyTranslator(KeyTranslator* translator) { g_translator.store(translator); }
KeyTranslator* CurrentKeyTranslator() { return g_translator.load(); }

bool RegisterRawKeyboard(MWindow* target) {
  // Null is accepted and clears the target; only a non-null window that has not been created is
  // refused.
  if (target && !target->IsWindow()) return false;
  g_target = target;
  return true;
}

MWindow* RawKeyboardTarget() { return g_target; }

void ForgetRawKeyboardTarget(MWindow* window) {
  if (g_target == window) g_target = nullptr;
}

bool GetRawKeyEvent(LParam handle, RawKeyEvent* out) {
  auto it = g_events.find(handle);
  if (it == g_events.end()) return false;
  if (out) *out = it->second;
  return true;
}

bool DeliverRawKey(RawKeyEvent event) {
  if (KeyTranslator* t = g_translator.load()) {
    // Fills only what is missing: a given vk is kept, and native_code is derived from vk only when
    // it is 0. Without a translator the event goes out as given.
    if (event.vk == 0) event.vk = t->NativeToVk(event.native_code, event.keysym);
    if (event.native_code == 0 && event.vk != 0) event.native_code = t->VkToNative(event.vk);
  }
  MWindow* target = RawKeyboardTarget();
  if (!target) return false;
  const LParam handle = g_next_handle++;
  g_events[handle] = event;
  target->SendWindowMessage(wm::kInput, 0, handle);
  g_events.erase(handle);
  return true;
}

}  // namespace rodent
