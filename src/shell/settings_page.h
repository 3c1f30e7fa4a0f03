#pragma once
// The settings page (56, not a tab): back button (273), application version
// (274), update status (275) and button (276), factory settings (277), the
// language list (279), start with the system (281, 282), what the close button
// does (286, 287), and three links (289..291).
#include <functional>
#include <set>
#include <string>

#include "features/page.h"

namespace rodent {

class SettingsPage final : public Page {
 public:
  static constexpr int kPageId = 56;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  int OnControl(int id, int kind, WParam w, LParam l) override;
  void ApplyTexts() override;
  // After a read of the mouse.
  void Refresh() override;

  // The language list: the offered languages in the fixed order, the current
  // one selected.
  void FillLanguages(const std::set<int>& offered, int current);
  // Called with the chosen language id when the user picks another one.
  std::function<void(int lcid)> on_language;
  // The application version text shown as "%s: v%s" with text 17.
  void SetVersion(const std::u16string& version);

 private:
  // Box 281 changed: writes or removes the autostart entry; unticked, it also
  // unticks, disables and resets "start minimised" (282).
  void OnAutostartChanged();

  std::u16string version_;
};

}  // namespace rodent
