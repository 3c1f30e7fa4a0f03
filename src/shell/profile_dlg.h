#pragma once
// The profile list window: a small popup next to the main window's profile
// button with the model's profiles, renamed in place, and the import and export
// buttons. Apart from renaming it changes nothing itself: what the user chose
// is posted to its owner as kMsgProfileRequest (w = ProfileRequest, l = the
// profile id), and the owner selects, imports or exports.
//
//   click on a line         select that profile, close
//   double click on a line  rename it in place (an empty or blank name is
//                           refused); the window stays
//   import / export         (select the highlighted profile first when a name
//                           was edited) import into / export it, close
//   loses activation        select the profile renamed last, if any, close
//
// A click waits for the double-click time before it selects, so that the first
// click of a double click does not close the window.
#include <string>
#include <vector>

#include "ui/ui.h"

namespace rodent {

class SettingsDb;

// The actions of kMsgProfileRequest (its w).
enum class ProfileRequest : int { kSelect = 0, kImport = 1, kExport = 2 };

class ProfileDlg final : public MDialog {
 public:
  static constexpr int kBackground = 30;
  static constexpr int kList = 31;
  static constexpr int kImport = 32;
  static constexpr int kExport = 33;
  // The window is as wide as the profile button, kHeight high and kGap pixels
  // away from it.
  static constexpr int kHeight = 205;
  static constexpr int kGap = 5;
  static constexpr int kClickTimer = 1;
  // A posted note to itself: activation was lost (handled after the in-place
  // editor has had its say).
  static constexpr unsigned kMsgLostActivation = wm::kUser + 31;

  // `owner` receives the requests; `current` is the profile shown selected.
  ProfileDlg(MWindow& owner, SettingsDb& db, int current, unsigned request_message);

  // The window's rectangle for the profile button's rectangle on the screen:
  // below the button (the window's frame has it at the top), or above it when
  // the work area has no room below.
  static Rect PlaceNear(Rect button, Rect work_area);

  int OnInitDialog() override;
  void InitUI(Rect client) override;
  void UISize(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;
  int OnNcActivate(bool active) override;
  void OnTimer(int id) override;
  LResult OnWindowMessage(unsigned message, WParam w, LParam l) override;

  // Ends the window without a request (the profile button clicked again).
  void Dismiss();

  bool name_edited() const { return name_edited_; }
  int edited_profile() const { return edited_profile_; }

 private:
  void Fill();
  void Rename(int index);
  int SelectedProfile() const;
  // Posts the requests in order, then closes.
  void Finish(const std::vector<std::pair<ProfileRequest, int>>& requests);

  MWindow& owner_;
  SettingsDb& db_;
  unsigned request_message_;
  int current_;
  EditableList* list_ = nullptr;
  // Rows of buttons under the list, top to bottom; each row shares the width.
  std::vector<std::vector<int>> button_rows_;
  bool name_edited_ = false;
  int edited_profile_;
  int clicked_profile_ = 0;  // a click waiting for the double-click time
  bool finished_ = false;
};

}  // namespace rodent
