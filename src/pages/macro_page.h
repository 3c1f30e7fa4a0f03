#pragma once
// The macro page: the macro list (156) with its buttons (157, 158), the record
// list (166) and its event buttons (167..169, 190, 191), the record button
// (172), the play mode radios (174..176) with the count (178), the delay mode
// radios (181..183) with the fixed delay (184), and the event editor (186..188).
// The macro logic fills OnControl and the refreshes.
#include "pages/page.h"

namespace rodent {

enum class MacroId : int {
  kMacros = 156,
  kAddMacro = 157,
  kDeleteMacro = 158,
  kEvents = 166,
  kEventButtonFirst = 167,  // 167..169
  kClearEvents = 169,
  kRecord = 172,
  kPlayModeFirst = 174,  // 174..176
  kPlayCount = 178,
  kDelayModeFirst = 181,  // 181..183
  kFixedDelay = 184,
  kEventKind = 186,
  kEventValue = 187,
  kEventKey = 188,
  kEventApply = 190,
  kEventDelete = 191,
};

class MacroPage final : public Page {
 public:
  static constexpr int kPageId = 53;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  // The macro list refresh (also fills the key page's macro list).
  void Refresh() override;
  // Stops a running recording (transient windows closed, mouse dropped).
  void StopRecording();
  bool Recording() const { return false; }
  // Window messages 1709..1711 of the macro windows.
  int OnMacroMessage(unsigned message, WParam w, LParam l);

 private:
  int OnControl(int id, int kind, WParam w, LParam l) override;

  EventList* events_ = nullptr;
};

}  // namespace rodent
