#pragma once
// The pages of the main window. Each page is its own class: it builds its
// controls on its "MTabLayout", handles the control events the window's
// dispatcher routes to it, sets its fixed texts from the current language and
// refreshes itself from the settings database when the worker asks.
//
// A page reaches the window only through PageHost, so pages live below the
// shell and never see the window class itself.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/app_config.h"
#include "files/device_description.h"
#include "ui/ui.h"

namespace rodent {

class AppSettings;
class DeviceWorker;
class SettingsDb;

class PageHost {
 public:
  virtual ~PageHost() = default;
  virtual MDialog& Window() = 0;
  virtual SettingsDb& Db() = 0;
  // The device state and the task queue.
  virtual DeviceWorker& Device() = 0;
  // A copy of the loaded device description (the worker replaces it).
  virtual DeviceDescription Description() = 0;
  virtual const AppConfig& Config() = 0;
  virtual AppSettings& Settings() = 0;
  // After a change was queued for the mouse: the save-wait window, when the
  // device description asks for it.
  virtual void ShowSaveWait() = 0;
  // The skinned message box: style 0 one button, 4 two; returns 1 or 2.
  virtual int MessageBox(const std::u16string& body, const std::u16string& title, int style) = 0;
  // A value could not be stored in the settings file `file`: the user is told
  // (once per file) and the change is not sent.
  virtual void StoreFailed(const std::string& file) = 0;
  // Asks for and queues the factory reset of the mouse.
  virtual int RequestFactoryReset() = 0;
  // Opens a web address with the desktop's handler; nothing for an empty one.
  virtual void OpenUrl(const std::u16string& url) = 0;
  // Client height / 788.
  virtual float LayoutScale() = 0;
  // Runs `fn` on the UI thread: now when called there, else posted to the
  // window (dropped when the window goes first). For work a refresh on the
  // worker cannot do itself, such as making a window.
  virtual void RunOnUiThread(std::function<void()> fn) = 0;
};

class Page {
 public:
  explicit Page(PageHost& host) : host_(host) {}
  virtual ~Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Creates the page's controls on `layout` (UI thread, once).
  virtual void Build(MTabLayout& layout) = 0;
  // Places the controls for the page's size (UI thread).
  virtual void Layout(Rect /*page_client*/, float /*scale*/) {}
  // A control event routed to this page; 1 when handled.
  virtual int OnControl(int id, int kind, WParam w, LParam l) = 0;
  // Sets every fixed text again from the current language (UI thread). The
  // base sets the titles and tooltips registered while building.
  virtual void ApplyTexts();
  // Refills the page from the settings database (worker or UI thread).
  virtual void Refresh() {}

  MTabLayout* layout() const { return layout_; }

 protected:
  // Helpers for building: a control of `cls` on `on` (the page when null)
  // titled by text `text_id` (kept for ApplyTexts).
  MControl* Add(const char16_t* cls, int id, Rect rect, int text_id = 0, ControlContainer* on = nullptr);
  MControl* AddArea(const char16_t* cls, int id, Rect rect, int text_id = 0, ControlContainer* on = nullptr);
  // A tooltip from text `text_id` (kept for ApplyTexts).
  void Tooltip(MControl* control, int text_id);
  MControl* Find(int id) const;
  template <class T>
  T* FindAs(int id) const {
    return dynamic_cast<T*>(Find(id));
  }
  // Sets the title of control `id` from text `text_id`.
  void SetText(int id, int text_id);

  PageHost& host_;
  MTabLayout* layout_ = nullptr;

 private:
  std::vector<std::pair<MControl*, int>> titles_;
  std::vector<std::pair<MControl*, int>> tooltips_;
};

}  // namespace rodent
