#pragma once
// Keyboard input for key capture and the macro recorder.
//
// Every key press and release inside any of our windows is delivered to the
// window registered with RegisterRawKeyboard() as the window message
// wm::kInput (w = 0, l = a handle).  During that OnWindowMessage call,
// GetRawKeyEvent(l, &e) gives the event.  Normal typing in edit fields is not
// affected (the event is a copy, like raw input on other systems).
//
// The toolkit carries the native key code; a KeyTranslator (installed by the
// device module, which owns the key tables) turns it into a Windows
// virtual-key code with left and right Shift (160/161), Control (162/163),
// Alt (164/165) and Windows (91/92) told apart.
#include <cstdint>

#include "ui/ui_types.h"

namespace rodent {

class MWindow;

struct RawKeyEvent {
  // Windows virtual-key code from the installed KeyTranslator (or given by the
  // headless user); 0 when unknown.
  int vk = 0;
  // Native key code: on X11/xcb the X keycode (Linux evdev code + 8), which
  // tells left from right modifiers (50 LShift, 62 RShift, 37 LCtrl, 105 RCtrl,
  // 64 LAlt, 108 RAlt, 133 LSuper, 134 RSuper).  0 when the platform gives none.
  uint32_t native_code = 0;
  // Native key symbol (X11 keysym), 0 when unknown.
  uint32_t keysym = 0;
  bool released = false;    // false: key down, true: key up
  bool autorepeat = false;  // a repeated key-down of a held key
};

class KeyTranslator {
 public:
  virtual ~KeyTranslator() = default;
  // Virtual-key code for a native key; 0 when the key has none.
  virtual int NativeToVk(uint32_t native_code, uint32_t keysym) = 0;
  // Native key code for a virtual-key code (used by the headless user to
  // produce realistic events); 0 when unknown.
  virtual uint32_t VkToNative(int vk) = 0;
};

// Installs the process-wide translator (not owned; null removes it).
void SetKeyTranslator(KeyTranslator* translator);
KeyTranslator* CurrentKeyTranslator();

// Makes `target` the receiver of key events (replacing an earlier one), like a
// raw-input registration.  Null or a destroyed window stops the delivery.
// Returns false when `target` has not been created.  UI thread.
bool RegisterRawKeyboard(MWindow* target);
MWindow* RawKeyboardTarget();
// Called when `window` is destroyed: stops the delivery to it.
void ForgetRawKeyboardTarget(MWindow* window);

// The event behind the handle of a wm::kInput message; false for a stale handle.
bool GetRawKeyEvent(LParam handle, RawKeyEvent* out);

// Called by the view and the headless user on the UI thread: fills `vk` from the
// translator when it is 0, then delivers the event to the registered window.
// Returns true when a window received it.
bool DeliverRawKey(RawKeyEvent event);

}  // namespace rodent
