/*
 * Builds and runs the modal about window. ShowAboutDialog creates it over the parent, centres it
 * and shows it modally. InitUI places the close button, the logo, the version text and the link
 * text relative to the client rectangle, and OnMessage ends the dialog when the close button is
 * clicked.
 */
#include "shell/about_dlg.h"

#include <cstdio>

#include "common/text.h"
#include "common/texts.h"

namespace rodent {

std::u16string AboutDlg::VersionText(int release) {
  char hex[16];
  // Only the low 16 bits are formatted, as uppercase hexadecimal.
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(release) & 0xFFFFu);
  std::string h = hex;
  if (h.size() < 3) h.insert(0, 3 - h.size(), '0');  // 0x5 shows as v0.05
  // Every character but the last two goes before the dot: 0x130 gives "130" and then "1.30", and
  // 0x1234 gives "12.34".
  return FromUtf8(h.substr(0, h.size() - 2) + "." + h.substr(h.size() - 2));
}

int AboutDlg::OnInitDialog() {
  MDialog::OnInitDialog();
  SetBackColor(0x1A1A1A, 0x969696);
  return 1;
}

void AboutDlg::InitUI(Rect c) {
  const int l = c.left, r = c.right, b = c.bottom, x = c.Width() / 2;
  auto& close = CreateControlOf<CImageButton>(AboutId::kClose, Rect{r - 40, 15, r - 21, 34});
  close.SetImage(u"sysbtn_close.png", 4);
  close.SetTooltip(LanText(text::kClose));
  // px centres the 260-wide logo across the client width.
  const int px = (r - l - 260) / 2;
  CreateControlOf<MPicture>(AboutId::kLogo, Rect{px, 80, px + 260, 120}, {}, true).SetImage(u"logo.png", 1);
  const std::u16string version = LanText(text::kFirmwareVersion) + u": v" + VersionText(release_);
  // The same version text goes into two controls, with tops at 150 and 185, each 200 wide and
  // centred on the middle.
  for (auto [id, top] : {std::pair{AboutId::kVersion, 150}, std::pair{AboutId::kVersionBelow, 185}}) {
    auto& t = CreateControlOf<MText>(id, Rect{x - 100, top, x + 100, top + 35}, version, true);
    t.SetTextColor(0xFF969696);
    t.SetAlign(align::kCenter | align::kVCenter);
  }
  auto& line = CreateControlOf<MText>(AboutId::kLink, Rect{10, b - 40, r - 10, b - 5}, LanText(text::kWebsiteLink), true);
  line.SetTextColor(0xFF969696);
  line.SetAlign(align::kCenter | align::kVCenter);
}

int AboutDlg::OnMessage(int id, int kind, WParam, LParam) {
  // Any click is reported as handled (1), not only one on the close button; other kinds return 0.
  if (kind != msg::kClick) return 0;
  if (id == static_cast<int>(AboutId::kClose)) DoOK();
  return 1;
}

void ShowAboutDialog(MWindow* parent, int release) {
  AboutDlg dlg(release);
  if (!dlg.Create(parent, u"About Window", 0x96000000u, 0, Rect{0, 0, 500, 300})) return;
  dlg.CenterWindow();
  dlg.ShowModal(1);
}

}  // namespace rodent
