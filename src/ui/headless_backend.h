#pragma once
// The headless back end: windows without a display, for tests.  Construct one
// in a test (it installs itself; its destructor removes it), drive the windows
// with HeadlessUser, and script the answers to modal dialogs, message boxes,
// popup menus and file dialogs before the code under test asks for them.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/file_dialogs.h"
#include "ui/headless_loop.h"
#include "ui/tray_icon.h"
#include "ui/ui_backend.h"

namespace rodent {

class MDialog;

class HeadlessBackend final : public UiBackend, private FileDialogs {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  HeadlessLoop& loop() { return loop_; }

  // --- Scripted answers (consumed in order; a title of u"" matches any) ---
  // The next modal run of a dialog titled `title`: after its OnInitDialog,
  // `act` runs on the UI thread and may click its controls or call EndModal.
  void AnswerModal(const std::u16string& title, std::function<void(MDialog&)> act);
  // The next modal run titled `title` ends at once with `result`.
  void AnswerModalResult(const std::u16string& title, int result);
  // The next modal run titled `title`: click control `id` (a button that ends it).
  void AnswerModalClick(const std::u16string& title, ControlId id);
  // The next message box ("MessageBox" dialog): 1 clicks its first button (33),
  // 2 its second (34).
  void AnswerMessageBox(Answer answer);
  // The next popup menu: choose `id` (0 dismisses it).
  void AnswerMenu(int id);
  // The next open / save file dialog: return `path` (empty = cancel).
  void AnswerOpenFile(const std::u16string& path);
  void AnswerSaveFile(const std::u16string& path);

  // What asked without a scripted answer, e.g. u"modal:MessageBox",
  // u"menu", u"open-file", u"save-file".  Modal runs without an answer end with
  // 0 once the loop is idle for its time-out (see HeadlessLoop).
  std::vector<std::u16string> Unanswered() const;
  // Titles of the modal runs so far, in order.
  std::vector<std::u16string> ModalLog() const;
  // Popup menus shown so far, in order.
  std::vector<MenuSpec> MenuLog() const;
  // Tray icons created through this back end (owned by their creators).
  std::vector<TrayIcon*> TrayIcons() const;

  void SetCursorPos(Point p) { cursor_ = p; }
  void SetWorkArea(Rect r) { work_area_ = r; }

  // UiBackend
  UiLoop& Loop() override { return loop_; }
  void WindowCreated(MWindow& window) override;
  void WindowDestroyed(MWindow& window) override;
  void RunModal(MDialog& dialog) override;
  void ShowMenu(const MenuSpec& spec) override;
  void CloseMenus() override {}
  FileDialogs& Files() override { return *this; }
  std::unique_ptr<TrayIcon> CreateTrayIcon() override;
  // A desktop without a notification area: tray icons refuse to show.
  void SetTrayAvailable(bool available) { tray_available_ = available; }
  bool TrayAvailable() const { return tray_available_.load(); }
  Point CursorPos() override { return cursor_; }
  Rect WorkArea() override { return work_area_; }
  void Notify(const std::u16string& title, const std::u16string& body) override {
    std::lock_guard<std::mutex> hold(mu_);
    notifications_.push_back(title + u": " + body);
  }
  // Desktop notifications so far, "title: body", in order.
  std::vector<std::u16string> Notifications() const {
    std::lock_guard<std::mutex> hold(mu_);
    return notifications_;
  }

  // Called by headless tray icons when they go away.
  void ForgetTray(TrayIcon* icon);

 private:
  struct ModalAnswer {
    std::u16string title;
    std::function<void(MDialog&)> act;
  };
  std::u16string OpenFile(MWindow* owner, const std::u16string& title, const FileFilter& filter) override;
  std::u16string SaveFile(MWindow* owner, const std::u16string& title, const FileFilter& filter,
                          const std::u16string& suggested_name) override;
  void NoteUnanswered(const std::u16string& what);

  HeadlessLoop loop_;
  mutable std::mutex mu_;
  std::vector<ModalAnswer> modal_answers_;
  std::vector<int> menu_answers_;
  std::vector<std::u16string> open_answers_;
  std::vector<std::u16string> save_answers_;
  std::vector<std::u16string> unanswered_;
  std::vector<std::u16string> modal_log_;
  std::vector<MenuSpec> menu_log_;
  std::vector<TrayIcon*> trays_;
  std::vector<std::u16string> notifications_;
  std::atomic<bool> tray_available_{true};
  Point cursor_{100, 100};
  Rect work_area_{0, 0, 1920, 1040};
};

// A headless tray icon: records its state; Click() posts the callback.
class HeadlessTrayIcon final : public TrayIcon {
 public:
  explicit HeadlessTrayIcon(HeadlessBackend* backend) : backend_(backend) {}
  ~HeadlessTrayIcon() override;
  bool Show(MWindow* owner, int id, unsigned callback_message, const std::u16string& icon_path,
            const std::u16string& tip) override;
  void SetTip(const std::u16string& tip) override;
  void Remove() override;
  bool IsShown() const override;
  std::u16string Tip() const;
  std::u16string IconPath() const;
  // Posts the callback with l = mouse message (wm::kLButtonDown ...); false when hidden.
  bool Click(unsigned mouse_message);

 private:
  HeadlessBackend* backend_;
  mutable std::mutex mu_;
  MWindow* owner_ = nullptr;
  int id_ = 0;
  unsigned message_ = 0;
  std::u16string icon_;
  std::u16string tip_;
  bool shown_ = false;
};

}  // namespace rodent
