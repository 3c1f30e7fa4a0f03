// How the costs grow with the user's data: for N = 10, 100 and 1000 (the
// largest is what an import may bring: 1000 macros, 1000 events in one macro,
// 50,000 events in all), the median time of
//   - importing and exporting N macros (50 events each) and one macro of N events;
//   - showing the macro page with N macros stored, showing the macro of N
//     events, scrolling its event list by one page;
//   - moving an event of that macro up and down;
//   - a profile switch (the pages follow and the whole profile is written to
//     the emulated mouse) with every button playing a macro;
//   - the key page with every button playing a macro and N macros to choose from.
// The page rows run the whole window program against the emulated mouse; a
// row ends when the window has been drawn again (rendered to an image by the
// Qt view, offscreen) or, without the Qt view, when the headless loop is idle.
// The growth column compares t(1000) with t(100): flat below 2x, linear up
// to 20x (ten times the data), worse above.
//
//   bench_scale [--runs R] [--sizes 10,100,1000] [--only files|pages] [--dir FOLDER]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "emulator/emulator.h"
#include "files/macro_exchange.h"
#include "pages/key_page.h"
#include "pages/macro_page.h"
#include "shell/main_frame.h"
#include "shell/main_window.h"
#include "shell/shell_session.h"
#include "shell/url_opener.h"
#include "store/settings_db.h"
#include "store/value_rules.h"

#ifdef RODENT_BENCH_QT
#include <QApplication>
#include <QPixmap>
#include <QWheelEvent>

#include "ui/qt/control_view.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/window_view.h"
#else
#include "ui/headless_backend.h"
#endif

using namespace rodent;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kEventsPerMacro = 50;  // 1000 macros of 50 events: the import limit of 50,000
constexpr char16_t kModel[] = u"rodent_pro_wireless";

double Ms(SteadyClock::time_point since) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - since).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Event `i` of a generated macro: key presses of A..Z with delays between.
std::pair<int, int> EventAt(int i) {
  switch (i % 4) {
    case 0: return {2, 65 + (i / 4) % 26};
    case 1: return {1, 10 + i % 50};
    case 2: return {3, 65 + (i / 4) % 26};
    default: return {1, 20};
  }
}

std::string EventLines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const auto [type, value] = EventAt(i);
    out += "<item desc=\"x\" index=\"" + std::to_string(i) + "\" type=\"" + std::to_string(type) + "\" value=\"" +
           std::to_string(value) + "\" timestamp=\"" + std::to_string(1000 + i / 4) + "\"/>\r\n";
  }
  return out;
}

std::string Header(const std::string& name) {
  return "macro_name=\"" + name + "\" macro_type=\"1\" play_times=\"1\" delay_type=\"1\" delay_time=\"0\"";
}

// The all-macros layout with `macros` macros of `events` events each.
std::string AllMacrosFile(int macros, int events) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n";
  const std::string items = EventLines(events);
  for (int m = 0; m < macros; ++m) {
    out += "<macro_item " + Header("Macro " + std::to_string(m + 1)) + ">\r\n<record_item>\r\n" + items +
           "</record_item>\r\n</macro_item>\r\n";
  }
  return out + "</macro>\r\n";
}

// The single-macro layout with `events` events.
std::string OneMacroFile(const std::string& name, int events) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n<macroinfo " + Header(name) +
         "/>\r\n<macroitems>\r\n" + EventLines(events) + "</macroitems>\r\n</macro>\r\n";
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

struct Row {
  std::string name;
  std::map<int, double> ms;  // size -> median
};

class Table {
 public:
  void Add(const std::string& name, int size, double ms) {
    for (Row& r : rows_) {
      if (r.name == name) {
        r.ms[size] = ms;
        return;
      }
    }
    rows_.push_back(Row{name, {{size, ms}}});
  }
  void Print(const std::vector<int>& sizes) const {
    std::printf("%-44s", "median ms");
    for (int n : sizes) std::printf(" %10d", n);
    std::printf("  growth\n");
    for (const Row& r : rows_) {
      std::printf("%-44s", r.name.c_str());
      for (int n : sizes) {
        const auto it = r.ms.find(n);
        if (it == r.ms.end()) {
          std::printf(" %10s", "-");
        } else {
          std::printf(" %10.2f", it->second);
        }
      }
      std::printf("  %s\n", Growth(r, sizes).c_str());
    }
    // One line a script can read.
    std::printf("RESULT");
    for (const Row& r : rows_) {
      std::string key = r.name;
      for (char& c : key) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      for (const auto& [n, ms] : r.ms) std::printf(" %s_%d=%.2f", key.c_str(), n, ms);
    }
    std::printf("\n");
  }

 private:
  static std::string Growth(const Row& r, const std::vector<int>& sizes) {
    if (sizes.size() < 2) return "";
    const int a = sizes[sizes.size() - 2], b = sizes.back();
    if (!r.ms.count(a) || !r.ms.count(b) || r.ms.at(a) <= 0) return "";
    const double ratio = r.ms.at(b) / r.ms.at(a);
    const double data = double(b) / double(a);
    const char* cls = ratio < 2 ? "flat" : ratio <= 2 * data ? "linear" : "WORSE";
    char text[64];
    std::snprintf(text, sizeof text, "%s (x%.1f)", cls, ratio);
    return text;
  }
  std::vector<Row> rows_;
};

// ---- The window ------------------------------------------------------------------

class Window {
 public:
  explicit Window(const std::filesystem::path& root) {
    emulator_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
    ShellOptions o;
    o.config_folder = (root / "config/").string();
    o.data_folder = (root / "data/").string();
    o.runtime_folder = (root / "run/").string();
    std::filesystem::create_directories(o.runtime_folder);
    std::filesystem::permissions(o.runtime_folder, std::filesystem::perms::owner_all);
    o.system_language = 1033;
    o.message_boxes = false;
    o.update_service = false;
    o.emulated = true;
    data_folder_ = o.data_folder;
    session_ = std::make_unique<ShellSession>(o, emulator_.Backend(), emulator_.clock(), urls_);
  }
  ~Window() { session_.reset(); }

  bool Start() {
    if (session_->Start() != ShellSession::StartResult::kStarted) return false;
    // The start-up scan and read (task 1) and the version check (task 23).
    return PumpUntil([&] { return window().counters().tasks_run.load() >= 2 && WorkerIdle(); });
  }
  MainWindow& window() { return *session_->window(); }
  const std::string& data_folder() const { return data_folder_; }

  bool WorkerIdle() {
    const WorkerCounters& n = window().counters();
    return window().tasks().Empty() && n.tasks_done.load() >= n.tasks_run.load();
  }
  void Pump() {
#ifdef RODENT_BENCH_QT
    QtBackend::ProcessEvents();
#else
    backend_.loop().RunUntilIdle();
#endif
  }
  bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
    const auto end = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
    while (SteadyClock::now() < end) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  // Brings the view up to date and draws the whole window into an image.
  void Draw() {
    Pump();
#ifdef RODENT_BENCH_QT
    if (WindowView* view = backend_.ViewOf(window())) {
      view->SyncAll();
      const QPixmap shot = view->grab();
      drawn_ += shot.width();
    }
#endif
  }
  void ShowTab(int item) {
    MTabCtrl* tabs = window().frame().tabs();
    tabs->SetSelectItem(tabs->FindItemID(item));
  }
  // Turns the mouse wheel over a control by `steps` notches (negative: down).
  void Wheel(MControl* control, int steps) {
#ifdef RODENT_BENCH_QT
    if (ControlView* view = backend_.ViewOf(*control)) {
      const QPointF at(view->width() / 2.0, view->height() / 2.0);
      QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &e);
    }
#else
    (void)control;
    (void)steps;
#endif
  }
  static const char* ViewName() {
#ifdef RODENT_BENCH_QT
    return "Qt view, offscreen, drawn to an image";
#else
    return "headless back end";
#endif
  }

 private:
#ifdef RODENT_BENCH_QT
  QtBackend backend_;
#else
  HeadlessBackend backend_;
#endif
  Emulator emulator_;
  RecordingUrlOpener urls_;
  std::string data_folder_;
  std::unique_ptr<ShellSession> session_;
  long long drawn_ = 0;
};

template <class F>
double Time(F&& f) {
  const auto t0 = SteadyClock::now();
  f();
  return Ms(t0);
}

// ---- The rows -----------------------------------------------------------------------

void FileRows(int n, int runs, const std::filesystem::path& dir, Table& table) {
  const std::filesystem::path all = dir / "all.xml", one = dir / "one.xml", out = dir / "out.xml";
  WriteFile(all, AllMacrosFile(n, kEventsPerMacro));
  WriteFile(one, OneMacroFile("Long", n));
  std::vector<double> import_all, export_all, import_one, export_one;
  for (int r = 0; r < runs; ++r) {
    // A new settings file each run: the import lands beside the four default profiles.
    const std::filesystem::path folder = dir / ("store" + std::to_string(r));
    SettingsDb db;
    if (!SettingsDb::EnsureDataFolder(folder) || !db.OpenForDevice(folder, kModel)) {
      std::fprintf(stderr, "bench_scale: cannot open a settings file in %s\n", folder.c_str());
      std::exit(1);
    }
    db.EnsureProfiles();
    MacroExchangeResult result;
    import_all.push_back(Time([&] { result = ImportMacroFile(db, all); }));
    if (!result || static_cast<int>(result.macro_ids.size()) != n) {
      std::fprintf(stderr, "bench_scale: the import of %d macros failed: %s\n", n, result.refused.c_str());
      std::exit(1);
    }
    export_all.push_back(Time([&] { result = ExportAllMacros(db, out); }));
    import_one.push_back(Time([&] { result = ImportMacroFile(db, one); }));
    const int long_id = result.macro_ids.empty() ? 0 : result.macro_ids.front();
    export_one.push_back(Time([&] { result = ExportMacro(db, long_id, out); }));
    db.Close();
    std::filesystem::remove_all(folder);
  }
  table.Add("import: N macros (50 events each)", n, Median(import_all));
  table.Add("export: N macros (50 events each)", n, Median(export_all));
  table.Add("import: a macro of N events", n, Median(import_one));
  table.Add("export: a macro of N events", n, Median(export_one));
}

void PageRows(int n, int runs, const std::filesystem::path& dir, Table& table) {
  Window w(dir / "window");
  if (!w.Start()) {
    std::fprintf(stderr, "bench_scale: the window did not start\n");
    std::exit(1);
  }
  MainWindow& window = w.window();
  // The user's data, stored beside the running window as rodentctl would.
  SettingsDb db;
  if (!db.OpenForDevice(w.data_folder(), kModel)) {
    std::fprintf(stderr, "bench_scale: cannot open the window's settings file\n");
    std::exit(1);
  }
  const std::filesystem::path all = dir / "all.xml", one = dir / "one.xml";
  WriteFile(all, AllMacrosFile(n, kEventsPerMacro));
  WriteFile(one, OneMacroFile("Long", n));
  const MacroExchangeResult many = ImportMacroFile(db, all);
  const MacroExchangeResult single = ImportMacroFile(db, one);
  if (!many || !single) {
    std::fprintf(stderr, "bench_scale: the macros could not be stored\n");
    std::exit(1);
  }
  const int long_id = single.macro_ids.front();
  // Every button of every profile plays a macro.
  std::vector<ProfileRecord> profiles;
  db.ListProfiles(profiles);
  // The buttons of the model, as the key page lists them.
  auto* buttons = window.FindControlAs<ButtonList>(KeyId::kButtons);
  std::vector<int> key_codes;
  for (int i = 0; buttons && i < buttons->GetItemCount(); ++i) key_codes.push_back(buttons->GetItemKeyValue(i));
  if (key_codes.empty()) {
    std::fprintf(stderr, "bench_scale: the key page lists no buttons\n");
    std::exit(1);
  }
  size_t next = 0;
  for (const ProfileRecord& p : profiles) {
    for (int key_code : key_codes) {
      KeyAssignment k;
      k.profile = p.profile;
      k.key_code = key_code;
      k.macro_type = kKeyMacro;
      k.macro_value = many.macro_ids[next++ % many.macro_ids.size()];
      k.macro_desc = u"Macro";
      db.SaveKeyAssignment(k);
    }
  }

  MacroPage& page = window.macro_page();
  auto* macros = window.FindControlAs<MacroList>(MacroId::kMacros);
  auto* events = window.FindControlAs<EventList>(MacroId::kEvents);

  // The macro page with N macros: the list is read again and the page drawn.
  std::vector<double> show_page, show_macro, scroll, up, down, profile_ui, profile_all, key_page;
  for (int r = 0; r < runs; ++r) {
    w.ShowTab(MainFrame::kTabHome);
    w.Draw();
    show_page.push_back(Time([&] {
      w.ShowTab(MainFrame::kTabMacro);
      page.Refresh();
      w.Draw();
    }));
  }
  // The macro of N events, shown by a click on its line.
  const int long_line = macros->FindData(long_id);
  for (int r = 0; r < runs; ++r) {
    macros->UserSelect(0);
    w.Draw();
    show_macro.push_back(Time([&] {
      macros->UserSelect(long_line);
      w.Draw();
    }));
  }
  if (page.SelectedMacro() != long_id || events->GetItemCount() != n) {
    std::fprintf(stderr, "bench_scale: the macro of %d events shows %d\n", n, events->GetItemCount());
    std::exit(1);
  }
  // One page of the event list down, then up again (the list shows about 15 lines;
  // a notch moves two).
  for (int r = 0; r < runs; ++r) {
    scroll.push_back(Time([&] {
      w.Wheel(events, -7);
      w.Draw();
    }));
    scroll.push_back(Time([&] {
      w.Wheel(events, 7);
      w.Draw();
    }));
  }
  // An event in the middle, one line up and down again: stored each time.
  events->UserSelect(n / 2);
  w.Draw();
  for (int r = 0; r < runs; ++r) {
    up.push_back(Time([&] {
      window.FindControl(static_cast<int>(MacroId::kMoveUp))->UserClick();
      w.Draw();
    }));
    down.push_back(Time([&] {
      window.FindControl(static_cast<int>(MacroId::kMoveDown))->UserClick();
      w.Draw();
    }));
  }
  // Moves of a macro no button plays queue nothing; the worker is idle again.
  w.PumpUntil([&] { return w.WorkerIdle(); });

  // The key page: every button plays a macro, N macros to choose from.
  for (int r = 0; r < runs; ++r) {
    w.ShowTab(MainFrame::kTabHome);
    w.Draw();
    key_page.push_back(Time([&] {
      w.ShowTab(MainFrame::kTabKeys);
      window.key_page().Refresh();
      w.Draw();
    }));
  }
  // Profile switches: the pages follow at once (drawn), the worker writes the whole profile.
  for (int r = 0; r < runs; ++r) {
    const int to = profiles[static_cast<size_t>(r + 1) % profiles.size()].profile;
    const auto t0 = SteadyClock::now();
    window.ProfileAction(0, to);
    w.Draw();
    profile_ui.push_back(Ms(t0));
    if (!w.PumpUntil([&] { return w.WorkerIdle(); })) {
      std::fprintf(stderr, "bench_scale: the profile write did not end\n");
      std::exit(1);
    }
    profile_all.push_back(Ms(t0));
  }
  db.Close();

  table.Add("macro page shown (N macros)", n, Median(show_page));
  table.Add("macro of N events shown", n, Median(show_macro));
  table.Add("event list scrolled by a page", n, Median(scroll));
  table.Add("event moved up (N events)", n, Median(up));
  table.Add("event moved down (N events)", n, Median(down));
  table.Add("key page shown (N macros)", n, Median(key_page));
  table.Add("profile switch: pages drawn", n, Median(profile_ui));
  table.Add("profile switch: whole profile written", n, Median(profile_all));
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<int> sizes = {10, 100, 1000};
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  std::string only;  // "files" or "pages": only those rows (for a profiler)
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--sizes" && i + 1 < argc) {
      sizes.clear();
      for (const char* p = argv[++i]; *p;) {
        sizes.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p) ++p;
      }
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_scale [--runs R] [--sizes 10,100,1000] [--only files|pages] [--dir FOLDER]\n");
      return 2;
    }
  }
#ifdef RODENT_BENCH_QT
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
#endif
  std::string tmpl = (dir / "rodent-scale-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "bench_scale: cannot make a folder in %s\n", dir.c_str());
    return 1;
  }
  const std::filesystem::path root = tmpl;
  Table table;
  for (int n : sizes) {
    const std::filesystem::path here = root / std::to_string(n);
    std::filesystem::create_directories(here);
    if (only != "pages") FileRows(n, runs, here, table);
    if (only != "files") PageRows(n, runs, here, table);
    std::fprintf(stderr, "bench_scale: %d done\n", n);
  }
  std::printf("scale (%s; medians of %d runs):\n", Window::ViewName(), runs);
  table.Print(sizes);
  std::filesystem::remove_all(root);
  return 0;
}
