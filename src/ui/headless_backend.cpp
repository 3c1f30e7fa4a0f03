/*
 * Implements a display-less UI back end for tests that answers modal dialogs, popup menus and file
 * dialogs from queues a test fills beforehand, and logs every such request. Construction installs
 * the object as the current back end, and destruction uninstalls it only while it is still the
 * current one. All queues and logs share one mutex, and scripted callbacks and posted messages run
 * after the lock is released. Tray icons register here when created and remove themselves through
 * ForgetTray when destroyed. Modal runs pump the HeadlessLoop until the dialog ends or the loop
 * gives up.
 */
#include "ui/headless_backend.h"

#include <algorithm>

#include "ui/mdialog.h"

namespace rodent {

HeadlessBackend::HeadlessBackend() { SetUiBackend(this); }

HeadlessBackend::~HeadlessBackend() {
  if (CurrentUiBackend() == this) SetUiBackend(nullptr);
}

void HeadlessBackend::AnswerModal(const std::u16string& title, std::function<void(MDialog&)> act) {
  std::lock_guard lock(mu_);
  modal_answers_.push_back(ModalAnswer{title, std::move(act)});
}

void HeadlessBackend::AnswerModalResult(const std::u16string& title, int result) {
  AnswerModal(title, [result](MDialog& d) { d.EndModal(result); });
}

void HeadlessBackend::AnswerModalClick(const std::u16string& title, ControlId id) {
  AnswerModal(title, [id](MDialog& d) {
    if (MControl* c = d.FindControl(id)) c->UserClick();
  });
}

void HeadlessBackend::AnswerMessageBox(Answer answer) {
  // A kNo answer clicks the message box's second button (34); any other answer clicks the first
  // (33).
  AnswerModalClick(u"MessageBox", answer == Answer::kNo ? 34 : 33);
}

void HeadlessBackend::AnswerMenu(int id) {
  std::lock_guard lock(mu_);
  menu_answers_.push_back(id);
}

void HeadlessBackend::AnswerOpenFile(const std::u16string& path) {
  std::lock_guard lock(mu_);
  open_answers_.push_back(path);
}

void HeadlessBackend::AnswerSaveFile(const std::u16string& path) {
  std::lock_guard lock(mu_);
  save_answers_.push_back(path);
}

std::vector<std::u16string> HeadlessBackend::Unanswered() const {
  std::lock_guard lock(mu_);
  return unanswered_;
}

std::vector<std::u16string> HeadlessBackend::ModalLog() const {
  std::lock_guard lock(mu_);
  return modal_log_;
}

std::vector<MenuSpec> HeadlessBackend::MenuLog() const {
  std::lock_guard lock(mu_);
  return menu_log_;
}

std::vector<TrayIcon*> HeadlessBackend::TrayIcons() const {
  std::lock_guard lock(mu_);
  return trays_;
}

void HeadlessBackend::NoteUnanswered(const std::u16string& what) {
  std::lock_guard lock(mu_);
  unanswered_.push_back(what);
}

void HeadlessBackend::WindowCreated(MWindow&) {}
void HeadlessBackend::WindowDestroyed(MWindow&) {}

void HeadlessBackend::RunModal(MDialog& dialog) {
  const std::u16string title = dialog.GetTitle();
  std::function<void(MDialog&)> act;
  {
    std::lock_guard lock(mu_);
    modal_log_.push_back(title);
    // Takes the earliest queued answer that matches, so answers are consumed in order; an answer
    // with an empty title matches whatever dialog comes first.
    auto it = std::find_if(modal_answers_.begin(), modal_answers_.end(),
                           [&](const ModalAnswer& a) { return a.title.empty() || a.title == title; });
    if (it != modal_answers_.end()) {
      act = std::move(it->act);
      modal_answers_.erase(it);
    }
  }
  // Work already posted and due timers run before the scripted act, so the act sees the dialog
  // after that queued work.
  loop_.RunUntilIdle();
  if (act) {
    act(dialog);
  }
  // RunUntil returns false once the loop has stayed idle past its time-out; the run counts as
  // unanswered only when no act was scripted, so an act that never ends the dialog is not
  // reported.
  if (!loop_.RunUntil([&] { return dialog.IsModalEnded(); }) && !act) NoteUnanswered(u"modal:" + title);
}

void HeadlessBackend::ShowMenu(const MenuSpec& spec) {
  int answer = 0;
  bool answered = false;
  {
    std::lock_guard lock(mu_);
    menu_log_.push_back(spec);
    if (!menu_answers_.empty()) {
      answer = menu_answers_.front();
      menu_answers_.erase(menu_answers_.begin());
      answered = true;
    }
  }
  if (!answered) {
    NoteUnanswered(u"menu");
    return;
  }
  // An answer of 0 dismisses the menu without a message; any other id is posted to the parent with
  // w = spec.value and l = the chosen id.
  if (answer != 0 && spec.parent) spec.parent->PostWindowMessage(spec.message, WParam(spec.value), answer);
}

std::unique_ptr<TrayIcon> HeadlessBackend::CreateTrayIcon() {
  auto icon = std::make_unique<HeadlessTrayIcon>(this);
  std::lock_guard lock(mu_);
  trays_.push_back(icon.get());
  return icon;
}

void HeadlessBackend::ForgetTray(TrayIcon* icon) {
  std::lock_guard lock(mu_);
  trays_.erase(std::remove(trays_.begin(), trays_.end(), icon), trays_.end());
}

std::u16string HeadlessBackend::OpenFile(MWindow*, const std::u16string&, const FileFilter&) {
  std::lock_guard lock(mu_);
  if (open_answers_.empty()) {
    unanswered_.push_back(u"open-file");
    return {};
  }
  std::u16string path = open_answers_.front();
  open_answers_.erase(open_answers_.begin());
  return path;
}

std::u16string HeadlessBackend::SaveFile(MWindow*, const std::u16string&, const FileFilter&,
                                         const std::u16string&) {
  std::lock_guard lock(mu_);
  if (save_answers_.empty()) {
    unanswered_.push_back(u"save-file");
    return {};
  }
  std::u16string path = save_answers_.front();
  save_answers_.erase(save_answers_.begin());
  return path;
}

// --- HeadlessTrayIcon ------------------------------------------------------

HeadlessTrayIcon::~HeadlessTrayIcon() {
  // Removes this icon from the back end's list, so TrayIcons() never returns a destroyed icon.
  if (backend_) backend_->ForgetTray(this);
}

bool HeadlessTrayIcon::Show(MWindow* owner, int id, unsigned callback_message, const std::u16string& icon_path,
                            const std::u16string& tip) {
  // When no tray is available, the call fails and the icon's recorded state stays as it was.
  if (backend_ && !backend_->TrayAvailable()) return false;
  std::lock_guard lock(mu_);
  owner_ = owner;
  id_ = id;
  message_ = callback_message;
  icon_ = icon_path;
  tip_ = tip;
  shown_ = true;
  return true;
}

void HeadlessTrayIcon::SetTip(const std::u16string& tip) {
  std::lock_guard lock(mu_);
  tip_ = tip;
}

void HeadlessTrayIcon::Remove() {
  std::lock_guard lock(mu_);
  shown_ = false;
}

bool HeadlessTrayIcon::IsShown() const {
  std::lock_guard lock(mu_);
  return shown_;
}

std::u16string HeadlessTrayIcon::Tip() const {
  std::lock_guard lock(mu_);
  return tip_;
}

std::u16string HeadlessTrayIcon::IconPath() const {
  std::lock_guard lock(mu_);
  return icon_;
}

// Copies owner, id and message under the lock and posts outside it; e.g. Click(wm::kLButtonDown)
// posts message_ with w = id_ and l = wm::kLButtonDown.
bool HeadlessTrayIcon::Click(unsigned mouse_message) {
  MWindow* owner;
  int id;
  unsigned message;
  {
    std::lock_guard lock(mu_);
    if (!shown_ || !owner_) return false;
    owner = owner_;
    id = id_;
    message = message_;
  }
  return owner->PostWindowMessage(message, WParam(id), LParam(mouse_message));
}

}  // namespace rodent
