/*
 * A modal list of the profiles stored in the settings database, which lets the user select,
 * rename, import or export a profile. A single click arms a timer for the double-click time and
 * selects only when it runs out. A double click cancels that timer and leaves the row to the
 * in-place editor, and Rename commits the result. Every way out (timer, button, lost activation,
 * Dismiss) goes through Finish. Finish posts each chosen action to the owner as request_message_
 * (WParam action, LParam profile) and ends the modal run, and after that every message is ignored.
 */
#include "shell/profile_dlg.h"

#include <algorithm>

#include "common/texts.h"
#include "files/profile_exchange.h"
#include "store/settings_db.h"

namespace rodent {
namespace {

// The list shows the first two default prefixes translated ("Profile", "配置").
constexpr int kListPrefixes = 2;
constexpr int kMargin = 8;
// kRowHeight is the height of one row of buttons; kRowGap separates the rows and the buttons
// within a row.
constexpr int kRowHeight = 36;
constexpr int kRowGap = 6;

// A name the list can show and the database keeps: some visible character and
// no control characters.
bool UsableName(const std::u16string& name) {
  bool visible = false;
  for (char16_t c : name) {
    // Rejects C0 controls, DEL and the C1 range; plain and ideographic spaces are allowed but do
    // not count as visible, so an all-space name fails.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    if (c != u' ' && c != 0x3000) visible = true;
  }
  return visible;
}

}  // namespace

// edited_profile_ starts at current, but it is only read once Rename has set name_edited_.
ProfileDlg::ProfileDlg(MWindow& owner, SettingsDb& db, int current, unsigned request_message)
    : owner_(owner), db_(db), request_message_(request_message), current_(current), edited_profile_(current) {}

Rect ProfileDlg::PlaceNear(Rect button, Rect work_area) {
  const Rect below{button.left, button.bottom + kGap, button.right, button.bottom + kGap + kHeight};
  const Rect above{button.left, button.top - kGap - kHeight, button.right, button.top - kGap};
  // Below is preferred; above is used only when below runs past the work area's bottom and above
  // still fits under its top.
  return below.bottom > work_area.bottom && above.top >= work_area.top ? above : below;
}

int ProfileDlg::OnInitDialog() {
  MDialog::OnInitDialog();
  SetBackColor(0x1A1A1A, 0x969696);
  return 1;
}

void ProfileDlg::InitUI(Rect client) {
  CreateControlOf<MPicture>(kBackground, client, {}, true).SetImage(u"img_area_content.png", 1);
  list_ = &CreateControlOf<EditableList>(kList, Rect{});
  list_->SetImage(u"img_list_bkg.png", 1);
  // One row of buttons today; a further row (or a further id in this row) is
  // laid out by UISize as well.
  button_rows_ = {{kImport, kExport}};
  CreateControlOf<MButton>(kImport, Rect{}, LanText(text::kImport)).SetImage(u"img_button.png", 4);
  CreateControlOf<MButton>(kExport, Rect{}, LanText(text::kExport)).SetImage(u"img_button.png", 4);
  Fill();
  UISize(client);
}

void ProfileDlg::UISize(Rect c) {
  const int rows = static_cast<int>(button_rows_.size());
  // With a client bottom of 400 and one row: 400 - 8 - 42 = 350; the buttons then span 356 to 392.
  const int list_bottom = c.bottom - kMargin - rows * (kRowHeight + kRowGap);
  if (MControl* bk = FindControl(kBackground)) bk->SetRect(c);
  if (list_) list_->SetRect(Rect{c.left + kMargin, c.top + kMargin, c.right - kMargin, list_bottom});
  int top = list_bottom + kRowGap;
  for (const std::vector<int>& row : button_rows_) {
    const int n = static_cast<int>(row.size());
    const int width = c.Width() - 2 * kMargin;
    for (int i = 0; i < n; ++i) {
      // Adding kRowGap before dividing, then taking it off each right edge, gives equal gaps. With
      // a width of 284 and two buttons they span 8 to 147 and 153 to 292, ending exactly at the
      // margin.
      const int left = c.left + kMargin + (width + kRowGap) * i / n;
      const int right = c.left + kMargin + (width + kRowGap) * (i + 1) / n - kRowGap;
      if (MControl* b = FindControl(row[static_cast<size_t>(i)])) b->SetRect(Rect{left, top, right, top + kRowHeight});
    }
    top += kRowHeight + kRowGap;
  }
}

void ProfileDlg::Fill() {
  if (!list_) return;
  list_->DeleteAllItems();
  std::vector<ProfileRecord> profiles;
  db_.ListProfiles(profiles);
  for (const ProfileRecord& p : profiles) list_->AddString(ShownProfileName(p.name, kListPrefixes), p.profile);
  list_->SelectData(current_);
}

int ProfileDlg::SelectedProfile() const {
  const int64_t id = list_ ? list_->GetCurData() : -1;
  // No selection (-1) or a row without a positive id falls back to the profile that was current on
  // opening.
  return id > 0 ? static_cast<int>(id) : current_;
}

int ProfileDlg::OnMessage(int id, int kind, WParam w, LParam) {
  if (finished_) return 1;
  if (id == kList && list_) {
    const int index = static_cast<int>(w);
    switch (kind) {
      case msg::kClick: {
        const int64_t profile = list_->GetItemData(index);
        if (profile <= 0) return 1;
        clicked_profile_ = static_cast<int>(profile);
        UiBackend* backend = CurrentUiBackend();
        // Without a UI backend the wait is 400 ms.
        SetTimer(kClickTimer, backend ? backend->DoubleClickMs() : 400);
        return 1;
      }
      case msg::kEditEntered:
        // The second click of a double click: rename, do not select.
        KillTimer(kClickTimer);
        clicked_profile_ = 0;
        return 1;
      case msg::kEditLeft:
        Rename(index);
        return 1;
      default:
        return 0;
    }
  }
  if (kind != msg::kClick) return 0;
  if (id == kImport || id == kExport) {
    const int profile = SelectedProfile();
    std::vector<std::pair<ProfileRequest, int>> requests;
    // A rename is followed by a select request posted ahead of the import or export, so the owner
    // handles it first; it selects the highlighted row, not edited_profile_.
    if (name_edited_) requests.emplace_back(ProfileRequest::kSelect, profile);
    requests.emplace_back(id == kImport ? ProfileRequest::kImport : ProfileRequest::kExport, profile);
    Finish(requests);
    return 1;
  }
  return 0;
}

void ProfileDlg::Rename(int index) {
  const int64_t profile = list_->GetItemData(index);
  if (profile <= 0) return;
  const std::u16string shown = list_->GetItemText(index);
  const std::u16string typed = list_->GetEditText();
  // Committed unchanged: the stored name (which follows the language) stays.
  if (typed == shown) return;
  std::u16string stored;
  // An unusable name, a failed rename or a failed re-read each put the old shown text back.
  if (!UsableName(typed) || !db_.RenameProfile(static_cast<int>(profile), typed) ||
      !db_.GetProfileName(static_cast<int>(profile), stored)) {
    list_->SetItemText(index, shown);
    return;
  }
  // The stored name is shown through ShownProfileName, the same form Fill uses.
  list_->SetItemText(index, ShownProfileName(stored, kListPrefixes));
  name_edited_ = true;
  edited_profile_ = static_cast<int>(profile);
}

void ProfileDlg::OnTimer(int id) {
  if (id != kClickTimer) return;
  KillTimer(kClickTimer);
  const int profile = clicked_profile_;
  clicked_profile_ = 0;
  // The value is copied and cleared first, so a later lost activation finds no pending click.
  if (profile > 0 && !finished_) Finish({{ProfileRequest::kSelect, profile}});
}

int ProfileDlg::OnNcActivate(bool active) {
  // Handled once the events of this activation change are through: the
  // in-place editor commits its text when it loses the focus with the window.
  if (!active && !finished_) PostWindowMessage(kMsgLostActivation);
  return 1;
}

LResult ProfileDlg::OnWindowMessage(unsigned message, WParam w, LParam l) {
  if (message == kMsgLostActivation) {
    // The window was active again by the time the posted message arrived, so nothing happens.
    if (finished_ || IsActive()) return 0;
    std::vector<std::pair<ProfileRequest, int>> requests;
    // A pending click wins over a rename.
    if (clicked_profile_ > 0) {
      // A click whose double-click time had not run out yet.
      requests.emplace_back(ProfileRequest::kSelect, clicked_profile_);
    } else if (name_edited_) {
      requests.emplace_back(ProfileRequest::kSelect, edited_profile_);
    }
    Finish(requests);
    return 0;
  }
  return MDialog::OnWindowMessage(message, w, l);
}

void ProfileDlg::Dismiss() {
  if (finished_) return;
  std::vector<std::pair<ProfileRequest, int>> requests;
  if (name_edited_) requests.emplace_back(ProfileRequest::kSelect, edited_profile_);
  Finish(requests);
}

void ProfileDlg::Finish(const std::vector<std::pair<ProfileRequest, int>>& requests) {
  // Set before anything else, so messages that arrive while the window hides and the modal run
  // ends do nothing.
  finished_ = true;
  KillTimer(kClickTimer);
  clicked_profile_ = 0;
  // Out of the way before the owner opens a file dialog for the request.
  ShowWindow(sw::kHide);
  for (const auto& [action, profile] : requests) {
    owner_.PostWindowMessage(request_message_, WParam(static_cast<int>(action)), LParam(profile));
  }
  // The owner acts on the posted requests only after the modal run has returned.
  EndModal(kIdOk);
}

}  // namespace rodent
