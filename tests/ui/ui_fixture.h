/*
 * Gives UI tests a dialog that logs each control message, window message, timer, activation,
 * resize and destroy it receives, and a fixture that opens one on a headless back end. Open stores
 * the build callback first, so that InitUI finds it when it makes the controls.
 */
#pragma once
// A headless back end, a user, and a dialog that records every control message
// and window message it receives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/headless_backend.h"
#include "ui/headless_user.h"
#include "ui/ui.h"

namespace rodent::test {

struct Received {
  int id;
  int kind;
  WParam w;
  LParam l;
  // The defaulted equality lets tests compare whole recorded vectors with EXPECT_EQ.
  friend bool operator==(const Received&, const Received&) = default;
};

class RecordingDialog : public MDialog {
 public:
  std::function<void(MDialog&, Rect)> build;
  std::function<int(int, int, WParam, LParam)> on_message;
  std::vector<Received> messages;
  std::vector<Received> window_messages;  // id = message number
  std::vector<int> timers;
  std::vector<bool> activations;
  int ui_size_calls = 0;
  int destroyed = 0;

  void InitUI(Rect client) override {
    if (build) build(*this, client);
  }
  void UISize(Rect) override { ++ui_size_calls; }
  int OnMessage(int id, int kind, WParam w, LParam l) override {
    messages.push_back({id, kind, w, l});
    // Without on_message, every control message is answered with 1.
    return on_message ? on_message(id, kind, w, l) : 1;
  }
  LResult OnWindowMessage(unsigned message, WParam w, LParam l) override {
    window_messages.push_back({int(message), 0, w, l});
    // Records the message, then still lets MDialog handle it as usual.
    return MDialog::OnWindowMessage(message, w, l);
  }
  void OnTimer(int id) override { timers.push_back(id); }
  int OnNcActivate(bool active) override {
    activations.push_back(active);
    return 0;
  }
  int OnDestroy() override {
    ++destroyed;
    return 1;
  }
};

class UiTest : public ::testing::Test {
 protected:
  HeadlessBackend backend;
  // Declared after backend because members are built in declaration order, so the user gets a live
  // back end.
  HeadlessUser user{backend};

  // Creates `dlg` (500 x 400 at 100, 100, shown) with `build` making its controls.
  void Open(RecordingDialog& dlg, std::function<void(MDialog&, Rect)> build,
            const std::u16string& title = u"TestDlg") {
    dlg.build = std::move(build);
    // A failing ASSERT here returns only from Open, so the calling test keeps running.
    ASSERT_TRUE(dlg.Create(nullptr, title, ws::kPopup | ws::kVisible, 0, Rect{100, 100, 600, 500}));
  }
};

}  // namespace rodent::test
