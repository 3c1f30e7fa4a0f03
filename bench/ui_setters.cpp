// A worker thread sets 10,000 control values while the UI thread redraws the
// window: the cost of one setter (it must never wait for the UI thread), the
// same flat out and while the UI thread is busy, and how many redraws per
// second the view keeps up with.  With the Qt view (offscreen) when built
// with it, else with the headless back end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ui/ui.h"

#ifdef RODENT_BENCH_QT
#include <QApplication>

#include "ui/qt/qt_backend.h"
#include "ui/qt/window_view.h"
#else
#include "ui/headless_backend.h"
#endif

using namespace rodent;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSetters = 10000;

class BenchDialog final : public MDialog {
 public:
  DPIControl* dpi = nullptr;
  DPISlider* slider = nullptr;
  MProgress* progress = nullptr;
  MText* label = nullptr;
  DeviceCardList* devices = nullptr;
  BatteryCtrl* battery = nullptr;
  void InitUI(Rect) override {
    dpi = &CreateControlOf<DPIControl>(116, Rect{210, 80, 760, 160});
    for (int i = 0; i < 6; ++i) dpi->AddItem(800 * (i + 1), 0x20A3FF);
    slider = &CreateControlOf<DPISlider>(117, Rect{210, 180, 760, 220});
    slider->SetRange(1, 520);
    progress = &CreateControlOf<MProgress>(32, Rect{210, 240, 760, 260});
    label = &CreateControlOf<MText>(31, Rect{210, 280, 760, 310}, {}, true);
    devices = &CreateControlOf<DeviceCardList>(57, Rect{210, 330, 1110, 560});
    devices->AddDevice(u"Rodent", 1001, u"");
    battery = &CreateControlOf<BatteryCtrl>(43, Rect{800, 80, 900, 110});
  }
};

struct Stats {
  double mean_ns = 0, p99_ns = 0, max_ns = 0;
};

Stats Measure(const std::vector<int64_t>& ns) {
  std::vector<int64_t> s = ns;
  std::sort(s.begin(), s.end());
  Stats r;
  double sum = 0;
  for (int64_t v : s) sum += double(v);
  r.mean_ns = sum / double(s.size());
  r.p99_ns = double(s[s.size() * 99 / 100]);
  r.max_ns = double(s.back());
  return r;
}

// Sets kSetters values, one setter call each, timing every call.
std::vector<int64_t> RunWorker(BenchDialog& d, std::atomic<bool>& done, int pace_us) {
  std::vector<int64_t> ns;
  ns.reserve(kSetters);
  for (int i = 0; i < kSetters; ++i) {
    const auto t0 = Clock::now();
    switch (i % 6) {
      case 0: d.dpi->SetDPIValue(i % 6, 100 + i); break;
      case 1: d.slider->SetProgress(i % 520); break;
      case 2: d.progress->SetProgress(i % 101); break;
      case 3: d.label->SetTitle(i % 2 ? u"Downloading" : u"Unpacking"); break;
      case 4: d.devices->SetDeviceBattery(1001, 0, i % 100); break;
      default: d.battery->SetBatteryInfo(i % 100, i % 2); break;
    }
    ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
    if (pace_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(pace_us));
  }
  done = true;
  return ns;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef RODENT_BENCH_QT
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QtBackend backend;
  backend.SetFitToWorkArea(false);  // drawn at its own size, whatever the offscreen screen's
  auto pump = [] { QApplication::processEvents(QEventLoop::AllEvents, 5); };
  auto paints = [] { return WindowView::PaintCount(); };
  const char* view = "qt-offscreen";
#else
  (void)argc;
  (void)argv;
  HeadlessBackend backend;
  auto pump = [&backend] { backend.loop().RunUntilIdle(); };
  auto paints = [] { return 0LL; };
  const char* view = "headless";
#endif
  BenchDialog dlg;
  if (!dlg.Create(nullptr, u"Bench", ws::kPopup | ws::kVisible, 0, Rect{0, 0, 1300, 788})) return 1;
  for (int i = 0; i < 5; ++i) pump();

  // 1. The UI thread keeps redrawing while the worker sets values (paced over ~1 s
  //    so that the redraw rate can be seen).
  std::atomic<bool> done{false};
  std::vector<int64_t> paced;
  const long long paints_before = paints();
  const auto start = Clock::now();
  std::thread worker([&] { paced = RunWorker(dlg, done, 100); });
  while (!done) pump();
  worker.join();
  pump();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double redraws_per_s = double(paints() - paints_before) / seconds;

  // 2. Flat out for one second while the UI thread redraws as fast as it can:
  //    the view's ceiling (changes between two redraws are drawn together).
  done = false;
  long long flat_setters = 0;
  const long long flat_paints_before = paints();
  const auto flat_start = Clock::now();
  std::thread flat_worker([&] {
    std::atomic<bool> batch_done{false};
    while (Clock::now() - flat_start < std::chrono::seconds(1)) {
      RunWorker(dlg, batch_done, 0);
      flat_setters += kSetters;
    }
    done = true;
  });
  while (!done) pump();
  flat_worker.join();
  const double flat_seconds = std::chrono::duration<double>(Clock::now() - flat_start).count();
  const long long flat_paints = paints() - flat_paints_before;
  pump();

  // 3. Flat out, while the UI thread is busy and does not pump at all.
  done = false;
  std::vector<int64_t> blocked;
  std::thread busy_worker([&] { blocked = RunWorker(dlg, done, 0); });
  const auto busy_start = Clock::now();
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // UI thread not serving
  busy_worker.join();
  const double busy_ms = std::chrono::duration<double, std::milli>(Clock::now() - busy_start).count();
  pump();

  const Stats a = Measure(paced), b = Measure(blocked);
  std::printf("ui_setters (%s): %d setters while redrawing: mean %.0f ns, p99 %.0f ns, max %.0f ns; "
              "%.0f redraws/s over %.2f s\n",
              view, kSetters, a.mean_ns, a.p99_ns, a.max_ns, redraws_per_s, seconds);
  const double flat_redraws_per_s = double(flat_paints) / flat_seconds;
  std::printf("ui_setters (%s): flat out while redrawing: %.1f M setters/s, %.0f redraws/s "
              "(%.0f setters drawn together per redraw)\n",
              view, double(flat_setters) / flat_seconds / 1e6, flat_redraws_per_s,
              flat_paints > 0 ? double(flat_setters) / double(flat_paints) : 0.0);
  std::printf("ui_setters (%s): %d setters with the UI thread busy: mean %.0f ns, p99 %.0f ns, max %.0f ns "
              "(all done in %.1f ms without the UI thread)\n",
              view, kSetters, b.mean_ns, b.p99_ns, b.max_ns, busy_ms);
  std::printf("RESULT setter_ns_mean=%.0f setter_ns_p99=%.0f setter_ns_max=%.0f busy_ui_setter_ns_mean=%.0f "
              "busy_ui_setter_ns_p99=%.0f redraws_per_s=%.0f max_redraws_per_s=%.0f\n",
              a.mean_ns, a.p99_ns, a.max_ns, b.mean_ns, b.p99_ns, redraws_per_s, flat_redraws_per_s);
  dlg.DestroyWindow();
  return 0;
}
