#pragma once
// The pages of the main window. Each page is its own class: it builds its
// controls on its "MTabLayout" and owns their ids (an enum class of its own),
// answers the events of those controls, sets its fixed texts from the current
// language and refreshes itself from the settings database when asked.
//
// Routing of a control event (Page::Dispatch), fixed when the control is added:
//  - kEveryKind: the handler takes every kind and filters (edit fields,
//    sliders, lists, the palette);
//  - kClicks: kind 2 (a click or selection change) reaches the handler; any
//    other kind answers 0;
//  - kNoAction: kind 2 answers 1 and nothing happens (the state is read later,
//    as for the modifier toggles and the colour slots); other kinds answer 0;
//  - kUnrouted: the control takes input for itself (a help button shows its
//    tooltip, an inner panel holds controls); its events answer 0.
// An id no page owns answers 0.
//
// A page reaches the window only through PageHost, so pages live below the
// shell and never see the window class itself.
#include <functional>
#include <map>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "files/app_config.h"
#include "common/texts.h"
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
  // The skinned message box: style 0 one button, 4 two.
  virtual Answer MessageBox(const std::u16string& body, const std::u16string& title, int style) = 0;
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
  // The program folder (with a trailing '/'), which holds the device descriptions.
  virtual std::string ProgramFolder() = 0;
};

enum class Route { kClicks, kEveryKind, kNoAction, kUnrouted };

// The id `offset` places after `first`, for rows of like controls.
template <class Id>
constexpr Id IdAt(Id first, int offset) {
  return static_cast<Id>(static_cast<int>(first) + offset);
}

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
  // Sets every fixed text again from the current language (UI thread). The
  // base sets the titles and tooltips registered while building.
  virtual void ApplyTexts();
  // Refills the page from the settings database (worker or UI thread).
  virtual void Refresh() {}

  // True when this page made a control with `id` that takes events.
  bool Owns(int id) const { return routes_.count(id) != 0; }
  // How the events of control `id` are routed; only for an owned id.
  Route RouteOf(int id) const { return routes_.at(id); }
  // An event of one of this page's controls, by the routing rules above; 1
  // when handled, 0 otherwise (also for an id the page does not own).
  int Dispatch(int id, int kind, WParam w, LParam l);

  MTabLayout* layout() const { return layout_; }

 protected:
  // An event that passed the routing rules (UI thread); 1 when handled.
  virtual int OnControl(int id, int kind, WParam w, LParam l) = 0;

  // Adds an interactive control of type `T` on `on` (the page when null),
  // titled by text `text_id` (kept for ApplyTexts), and records its id as this
  // page's with its routing.
  template <class T, class Id>
  T& Add(Id id, Rect rect, TextId text_id = TextId::kNone, ControlContainer* on = nullptr,
         Route route = Route::kClicks) {
    static_assert(std::is_enum_v<Id>, "a page's control ids are its own enum");
    T& control = Container(on).template CreateControlOf<T>(static_cast<int>(id), rect, Title(text_id));
    routes_[static_cast<int>(id)] = route;  // a repeated id (the three sensor boxes) keeps one route
    KeepTitle(control, text_id);
    return control;
  }
  // A static control (picture, label, area): it takes no events.
  template <class T, class Id>
  T& AddArea(Id id, Rect rect, TextId text_id = TextId::kNone, ControlContainer* on = nullptr) {
    static_assert(std::is_enum_v<Id>, "a page's control ids are its own enum");
    T& control = Container(on).template CreateControlOf<T>(static_cast<int>(id), rect, Title(text_id), true);
    KeepTitle(control, text_id);
    return control;
  }
  // A tooltip from text `text_id` (kept for ApplyTexts).
  void Tooltip(MControl& control, TextId text_id);

  PageHost& host_;
  MTabLayout* layout_ = nullptr;

 private:
  ControlContainer& Container(ControlContainer* on);
  static std::u16string Title(TextId text_id);
  template <class T>
  void KeepTitle(T& control, TextId text_id) {
    if constexpr (std::is_base_of_v<MControlFont, T>) {
      if (text_id != TextId::kNone) titles_.emplace_back(&control, text_id);
    }
  }

  std::map<int, Route> routes_;
  std::vector<std::pair<MControlFont*, TextId>> titles_;
  std::vector<std::pair<MControl*, TextId>> tooltips_;
};

}  // namespace rodent
