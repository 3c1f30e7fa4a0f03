/*
 * Declares QtTrayIcon, which owns its QSystemTrayIcon and keeps the owner, id and callback message
 * that clicks are posted with.
 */
#pragma once
// TrayIcon on QSystemTrayIcon.
#include <QSystemTrayIcon>
#include <memory>

#include "ui/tray_icon.h"

namespace rodent {

class QtTrayIcon final : public TrayIcon {
 public:
  QtTrayIcon();
  ~QtTrayIcon() override;
  bool Show(MWindow* owner, int id, unsigned callback_message, const std::u16string& icon_path,
            const std::u16string& tip) override;
  void SetTip(const std::u16string& tip) override;
  void Remove() override;
  bool IsShown() const override;

 private:
  // Made by the first Show that finds a tray.
  std::unique_ptr<QSystemTrayIcon> icon_;
  MWindow* owner_ = nullptr;
  int id_ = 0;
  unsigned message_ = 0;
};

}  // namespace rodent
