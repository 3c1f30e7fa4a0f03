// rodentctl diagnose on a fake tree: nodes, rules, seat, window lock, folders
// and databases, all below a temporary folder.
#include "app/ctl/ctl_diagnose.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/ctl/ctl_commands.h"
#include "platform/paths.h"
#include "support/temp_folder.h"
#include "update/test_key.h"

using namespace rodent;
namespace fs = std::filesystem;

namespace {

using Level = DiagnoseCheck::Level;

// Creates missing parent folders first, so a test can write anywhere below the temporary root.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file as bytes. A missing file gives an empty string, which SetUp asserts against
// for the shipped rule.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A machine with the shipped configuration, the shipped rule installed below a
// prefix udev does not read, one supported mouse (hidraw1) and one other
// device (hidraw0), a user at seat0 and a display.
class Diagnose : public ::testing::Test {
 protected:
  // Every path in roots_ lies below the temporary folder, and access, the ACL text, the seat and
  // the display come from lambdas, so RunDiagnoseChecks sees only this fake machine. Tests change
  // denied_ and seat_ afterwards, and the lambdas read them again on each Run.
  void SetUp() override {
    ASSERT_FALSE(tmp_.str().empty());
    const std::string root = tmp_.str();
    ASSERT_TRUE(config_.ReadDeviceConfig(AppConfig::ConfigPath(ProgramFolder()), u""));
    shipped_rule_ = Read(ProgramFolder() + "udev/70-rodent.rules");
    ASSERT_FALSE(shipped_rule_.empty());

    // The roots end in '/' because they are joined by plain concatenation, as AddNode and
    // InstallRule do.
    roots_.sysfs = root + "sys/";
    roots_.dev = root + "dev/";
    // There are three rule folders. Tests install into the first and use the third for a file that
    // a same-named file in the first hides.
    roots_.rule_folders = {root + "etc/udev/rules.d/", root + "run/udev/rules.d/", root + "usr/lib/udev/rules.d/"};
    for (const auto& f : roots_.rule_folders) fs::create_directories(f);
    // This copy sits below a usr/local prefix that is not among rule_folders, which is the case
    // AMissingRuleSaysWhatToCopy checks.
    roots_.installed_rule = root + "usr/local/lib/udev/rules.d/70-rodent.rules";
    Write(roots_.installed_rule, shipped_rule_);
    roots_.config_path = AppConfig::ConfigPath(ProgramFolder());
    roots_.product = "Rodent";
    roots_.runtime_folders = {root + "run/user/1000/"};
    fs::create_directories(roots_.runtime_folders[0]);
    roots_.config_folder = root + "home/.config/Rodent/";
    roots_.data_folder = root + "home/.local/share/Rodent Files/";
    fs::create_directories(roots_.config_folder);
    fs::create_directories(roots_.data_folder + "db/");
    // Access is refused exactly for the paths in denied_, whatever mode is asked for.
    roots_.access = [this](const std::string& path, int) { return !denied_.count(path); };
    // Every node reports the same ACL text, which the all-good test expects to find in the node's
    // line.
    roots_.acl_text = [](const std::string&) { return std::string("user:alice:rw-,mask::rw-"); };
    roots_.seat = [this] { return seat_; };
    roots_.display = [] { return DisplayChoice{true, "xcb", ""}; };
    seat_.logind = true;
    seat_.active_seats = {"seat0"};

    // hidraw0 carries an id the configuration does not support and hidraw1 one it does, so the
    // nodes check lists only hidraw1.
    AddNode("hidraw0", "0003:0000046D:0000C077");
    AddNode("hidraw1", "0003:00001209:00005A01");
  }

  // A node needs both its sysfs uevent, which supplies HID_ID, and a file under dev. Tests remove
  // either one to model a node that is missing.
  void AddNode(const std::string& name, const std::string& hid_id) {
    Write(roots_.sysfs + "class/hidraw/" + name + "/device/uevent",
          "DRIVER=hid-generic\nHID_ID=" + hid_id + "\nHID_NAME=Some Mouse\n");
    Write(roots_.dev + name, "");
  }
  void InstallRule(const std::string& text, const std::string& name = "70-rodent.rules") {
    Write(roots_.rule_folders[0] + name, text);
  }

  // Runs every check against the fake machine with the configuration that SetUp loaded.
  std::vector<DiagnoseCheck> Run() { return RunDiagnoseChecks(roots_, &config_); }
  // A missing check records a test failure and returns a static kProblem placeholder, so the
  // caller can still read its fields.
  static const DiagnoseCheck& Find(const std::vector<DiagnoseCheck>& checks, const std::string& name) {
    for (const auto& c : checks) {
      if (c.name == name) return c;
    }
    static const DiagnoseCheck none{"(none)", Level::kProblem, "no such check", {}};
    ADD_FAILURE() << "no check " << name;
    return none;
  }
  static std::string Text(const DiagnoseCheck& c) {
    std::string t = c.summary;
    for (const auto& d : c.details) t += "\n" + d;
    return t;
  }
  // Only PrintDiagnose's exit code matters here; the printed text is thrown away.
  int Exit() {
    std::ostringstream out;
    return PrintDiagnose(Run(), out);
  }

  test::TempFolder tmp_;
  AppConfig config_;
  std::string shipped_rule_;
  DiagnoseRoots roots_;
  SeatState seat_;
  std::set<std::string> denied_;
};

// With the shipped rule in the first rule folder, no check may be a problem, and the printed
// report must end with the all-clear line.
TEST_F(Diagnose, AllGoodWithTheShippedRuleInstalled) {
  InstallRule(shipped_rule_);
  const auto checks = Run();
  for (const auto& c : checks) EXPECT_NE(c.level, Level::kProblem) << c.name << ": " << Text(c);
  const DiagnoseCheck& nodes = Find(checks, "hidraw nodes");
  ASSERT_EQ(nodes.details.size(), 1u) << Text(nodes);  // the other vendor's node is not listed
  EXPECT_NE(nodes.details[0].find(roots_.dev + "hidraw1  1209:5A01 (Rodent Pro Wireless, USB cable)"),
            std::string::npos)
      << nodes.details[0];
  EXPECT_NE(nodes.details[0].find("ACL user:alice:rw-,mask::rw-  ok"), std::string::npos) << nodes.details[0];
  EXPECT_EQ(Find(checks, "udev rule").summary, "every supported pair is covered");
  EXPECT_EQ(Find(checks, "seat session").summary, "active at seat0");
  EXPECT_EQ(Find(checks, "window").summary, "not running");
  std::ostringstream out;
  EXPECT_EQ(PrintDiagnose(checks, out), kCtlOk);
  EXPECT_NE(out.str().find("udev rule: ok (every supported pair is covered)\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("nothing wrong found\n"), std::string::npos);
}

// No rule folder holds a rule, only the copy below the prefix, so the summary must name that copy
// in its cp command.
TEST_F(Diagnose, AMissingRuleSaysWhatToCopy) {
  const auto checks = Run();
  const DiagnoseCheck& rule = Find(checks, "udev rule");
  EXPECT_EQ(rule.level, Level::kProblem);
  EXPECT_EQ(rule.summary.rfind("not installed: sudo cp " + roots_.installed_rule + " /etc/udev/rules.d/", 0), 0u)
      << rule.summary;
  // The copy below the prefix is there, but udev does not read it.
  EXPECT_NE(Text(rule).find(roots_.installed_rule + " was installed with Rodent, but udev does not read"),
            std::string::npos)
      << Text(rule);
  EXPECT_EQ(Exit(), kCtlDiagnoseFailed);
}

TEST_F(Diagnose, RulesThatDoNotCoverEveryPair) {
  struct Case {
    const char* what;
    std::string text;
    std::string name;
    const char* expected;  // start of the summary
  };
  // The expected strings are only starts of the summary. The empty text stands for a rule switched
  // off by an empty file of the same name.
  const std::vector<Case> cases = {
      {"an older rule without the newest model",
       "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"5a01|5a02\", TAG+=\"uaccess\"\n",
       "70-rodent.rules", "does not cover 1209:5A03 (Rodent Swift 8K, USB cable): install the current rule"},
      // sysfs shows the ids in lower case, and udev compares case by case.
      {"upper-case ids",
       "ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"5A0[123]\", TAG+=\"uaccess\"\n", "70-rodent.rules",
       "not installed"},
      {"no access given", "ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"5a0*\", SYMLINK+=\"rodent\"\n",
       "70-rodent.rules", "not installed"},
      {"uaccess after 73-seat-late", shipped_rule_, "80-rodent.rules",
       "installed under a name that sorts too late"},
      {"switched off", "", "70-rodent.rules", "not installed"},
  };
  // Each case starts from an empty first rule folder. The third folder gets a same-named file
  // holding the shipped rule only when the case's name is 70-rodent.rules, and otherwise an empty
  // 70-rodent.rules, so the case's own text decides.
  for (const Case& c : cases) {
    fs::remove_all(roots_.rule_folders[0]);
    fs::create_directories(roots_.rule_folders[0]);
    // A good copy in the system folder, hidden by the same name in /etc.
    Write(roots_.rule_folders[2] + "70-rodent.rules", c.name == "70-rodent.rules" ? shipped_rule_ : "");
    InstallRule(c.text, c.name);
    const DiagnoseCheck rule = Find(Run(), "udev rule");
    EXPECT_EQ(rule.level, Level::kProblem) << c.what;
    // rfind at position 0 tests that the summary starts with the expected text.
    EXPECT_EQ(rule.summary.rfind(c.expected, 0), 0u) << c.what << ": " << Text(rule);
  }
}

// Denying the node and clearing the seats together must make both the nodes check and the seat
// check problems, while the rule check stays ok.
TEST_F(Diagnose, ANodeWithoutPermissionNamesTheNodeAndTheSeat) {
  InstallRule(shipped_rule_);
  denied_.insert(roots_.dev + "hidraw1");
  seat_.active_seats.clear();
  seat_.own_session = "c2";
  const auto checks = Run();
  const DiagnoseCheck& nodes = Find(checks, "hidraw nodes");
  EXPECT_EQ(nodes.level, Level::kProblem);
  EXPECT_EQ(nodes.summary.rfind("you may not open " + roots_.dev + "hidraw1", 0), 0u) << nodes.summary;
  EXPECT_NE(nodes.details.at(0).find("you may not open it"), std::string::npos);
  // The rule is fine; the user has no seat, so uaccess gives nothing.
  EXPECT_EQ(Find(checks, "udev rule").level, Level::kOk);
  const DiagnoseCheck& seat = Find(checks, "seat session");
  EXPECT_EQ(seat.level, Level::kProblem);
  EXPECT_NE(seat.summary.find("no active session at a seat"), std::string::npos);
  EXPECT_NE(Text(seat).find("this terminal's session: c2 (no seat)"), std::string::npos) << Text(seat);
  EXPECT_EQ(Exit(), kCtlDiagnoseFailed);

  // Without a node to open, a missing seat is only worth a note.
  denied_.clear();
  // With the node allowed again, the same seat state is only a note, and the exit code returns to
  // kCtlOk.
  EXPECT_EQ(Find(Run(), "seat session").level, Level::kNote);
  EXPECT_EQ(Exit(), kCtlOk);
}

// First the dev node goes while sysfs still lists it. Then its sysfs entry goes too, leaving only
// the unsupported hidraw0, and the summary changes to the plug-in hint.
TEST_F(Diagnose, NoMouseOrANodeUdevDidNotMake) {
  InstallRule(shipped_rule_);
  fs::remove(roots_.dev + "hidraw1");
  DiagnoseCheck nodes = Find(Run(), "hidraw nodes");
  EXPECT_EQ(nodes.level, Level::kProblem);
  EXPECT_NE(nodes.summary.find("but there is no such node"), std::string::npos) << nodes.summary;

  fs::remove_all(roots_.sysfs + "class/hidraw/hidraw1");
  nodes = Find(Run(), "hidraw nodes");
  EXPECT_EQ(nodes.level, Level::kProblem);
  EXPECT_EQ(nodes.summary.rfind("no hidraw node of a supported mouse: plug in", 0), 0u) << nodes.summary;
}

// The window counts as running only while a descriptor holds an exclusive flock on Rodent.lock in
// the runtime folder. Closing that descriptor releases the lock.
TEST_F(Diagnose, TheWindowIsSeenByItsLock) {
  InstallRule(shipped_rule_);
  const std::string lock = roots_.runtime_folders[0] + "Rodent.lock";
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes the assertion fail at once, instead of waiting, if the lock is already taken.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Find(Run(), "window").summary, "running (" + lock + " is held)");
  close(fd);
  EXPECT_EQ(Find(Run(), "window").summary, "not running");
}

TEST_F(Diagnose, FoldersAndDatabases) {
  InstallRule(shipped_rule_);
  // A sound database and a damaged one.
  const std::string good = roots_.data_folder + "db/rodent_pro_wireless_data1.db";
  // A real SQLite file with one table gives quick_check a page to pass.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(good.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  auto checks = Run();
  EXPECT_EQ(Find(checks, "settings databases").summary, "1 database passes PRAGMA quick_check");
  EXPECT_EQ(Find(checks, "settings and data folders").level, Level::kOk);

  std::string bytes = Read(good);
  ASSERT_GE(bytes.size(), 8192u);  // two pages of 4096 bytes
  for (size_t i = 4096; i < 8192; ++i) bytes[i] = '\x5A';  // the table's page
  const std::string broken = roots_.data_folder + "db/rodent_swift_8k_data1.db";
  Write(broken, bytes);
  // The config folder is denied without its trailing '/', the same form the expected summary uses.
  denied_.insert(roots_.config_folder.substr(0, roots_.config_folder.size() - 1));
  checks = Run();
  const DiagnoseCheck& dbs = Find(checks, "settings databases");
  EXPECT_EQ(dbs.level, Level::kProblem);
  EXPECT_EQ(dbs.summary.rfind(broken + ": ", 0), 0u) << Text(dbs);
  EXPECT_NE(dbs.summary.find("move it aside"), std::string::npos) << dbs.summary;
  const DiagnoseCheck& folders = Find(checks, "settings and data folders");
  EXPECT_EQ(folders.level, Level::kProblem);
  EXPECT_EQ(folders.summary.rfind("cannot write into " + roots_.config_folder.substr(0, roots_.config_folder.size() - 1), 0),
            0u)
      << folders.summary;

  // A settings file Rodent would refuse to read.
  denied_.clear();
  const std::string settings = roots_.config_folder + "settings.conf";
  // A small settings file passes. Then a file one byte over 1 MiB, and then a folder in its place,
  // are each named in the summary.
  Write(settings, "LCID=1033\n");
  EXPECT_EQ(Find(Run(), "settings and data folders").level, Level::kOk);
  // (1u << 20) + 1 is 1048577 bytes, one past 1 MiB.
  Write(settings, std::string((1u << 20) + 1, '#'));
  EXPECT_NE(Find(Run(), "settings and data folders").summary.find("is larger than 1 MiB"), std::string::npos);
  fs::remove(settings);
  fs::create_directory(settings);
  EXPECT_NE(Find(Run(), "settings and data folders").summary.find("is not a regular file"), std::string::npos);

  // A folder not made yet is fine when its parent may be written.
  fs::remove_all(tmp_.str() + "home");
  fs::create_directories(tmp_.str() + "home");
  denied_.clear();
  checks = Run();
  EXPECT_EQ(Find(checks, "settings and data folders").level, Level::kOk);
  EXPECT_EQ(Find(checks, "settings databases").level, Level::kOk);
}

// The window in front: a source of the compositor is fine; only the running
// programs is a note (the profile follows the newest program), never a failure.
TEST_F(Diagnose, TheSourceOfTheWindowInFront) {
  InstallRule(shipped_rule_);
  struct Case {
    FrontSource source;
    Level level;
    std::string summary_starts;
  };
  // roots_.front_source is replaced in each iteration and captures c by reference, which is used
  // only by the Run in that same iteration.
  for (const Case& c : std::vector<Case>{{FrontSource::kKWinScript, Level::kOk, "KWin script (why)"},
                                         {FrontSource::kGnomeExtension, Level::kOk, "GNOME Shell extension (why)"},
                                         {FrontSource::kPrograms, Level::kNote, "running programs (why): profiles"}}) {
    roots_.front_source = [&c](std::string& detail) {
      detail = "why";
      return c.source;
    };
    const auto checks = Run();
    const DiagnoseCheck& front = Find(checks, "window in front");
    EXPECT_EQ(front.level, c.level);
    EXPECT_EQ(front.summary.rfind(c.summary_starts, 0), 0u) << front.summary;
    std::ostringstream out;
    // Even the note for running programs leaves the exit code at 0.
    EXPECT_EQ(PrintDiagnose(checks, out), 0) << out.str();
  }
}

TEST_F(Diagnose, AnUnreadableConfigurationIsAProblem) {
  InstallRule(shipped_rule_);
  // Without a configuration, the configuration check fails and the nodes check fails as well, so
  // the exit code reports failure.
  const auto checks = RunDiagnoseChecks(roots_, nullptr);
  EXPECT_EQ(Find(checks, "configuration").level, Level::kProblem);
  EXPECT_EQ(Find(checks, "hidraw nodes").level, Level::kProblem);
  std::ostringstream out;
  EXPECT_EQ(PrintDiagnose(checks, out), kCtlDiagnoseFailed);
}

TEST_F(Diagnose, TheUpdateServiceAndTheTrustedKeysAreListed) {
  InstallRule(shipped_rule_);
  // The trusted keys are looked up in the keys folder beside the test program, which must hold at
  // least two shipped keys.
  roots_.program_folder = ProgramFolder();  // beside the test program: the shipped keys/
  auto checks = Run();
  EXPECT_NE(Find(checks, "Update service").summary.find("none set"), std::string::npos);
  const DiagnoseCheck& shipped = Find(checks, "Trusted keys");
  EXPECT_EQ(shipped.level, Level::kOk) << Text(shipped);
  ASSERT_GE(shipped.details.size(), 2u);
  for (const std::string& line : shipped.details) {
    EXPECT_NE(line.find(" (shipped) SHA256:"), std::string::npos) << line;
  }
  const size_t shipped_keys = shipped.details.size();  // `checks` is run again below

  // A key of the user's; then the same file made writable by others: refused, a problem.
  test::TestKey key;
  // TrustIn adds the test key to the user's trusted-keys.pem, which the next Run lists last as a
  // key added by the user.
  key.TrustIn(roots_.config_folder);
  Write(roots_.config_folder + "update.conf", "application = https://updates.example.net/app/\n");
  checks = Run();
  EXPECT_EQ(Find(checks, "Update service").summary, "https://updates.example.net/app/");
  const DiagnoseCheck& with_user = Find(checks, "Trusted keys");
  EXPECT_EQ(with_user.details.size(), shipped_keys + 1) << Text(with_user);
  EXPECT_NE(with_user.details.back().find("trusted-keys.pem #1 (added by you) SHA256:"), std::string::npos)
      << Text(with_user);
  // Making the key file writable by others and setting an ftp address in the same step turns both
  // the Trusted keys check and the Update service check into problems.
  fs::permissions(roots_.config_folder + "trusted-keys.pem", fs::perms::others_write, fs::perm_options::add);
  Write(roots_.config_folder + "update.conf", "application = ftp://updates.example.net/\n");
  checks = Run();
  EXPECT_EQ(Find(checks, "Trusted keys").level, Level::kProblem);
  EXPECT_NE(Text(Find(checks, "Trusted keys")).find("others may change it"), std::string::npos);
  EXPECT_EQ(Find(checks, "Update service").level, Level::kProblem);
  EXPECT_EQ(Exit(), kCtlDiagnoseFailed);
}

// AclEntriesText lists only named entries and the mask. For a file with plain mode bits, and for a
// missing file, it returns an empty string.
TEST(NodeAcl, OnlyTheEntriesBeyondTheModeBits) {
  test::TempFolder tmp;
  const std::string file = tmp.str() + "hidraw0";
  Write(file, "");
  EXPECT_EQ(AclEntriesText(file), "");
  acl_t acl = acl_from_text("user::rw-,user:0:rw-,group::---,mask::rw-,other::---");
  ASSERT_NE(acl, nullptr);
  const int set = acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl);
  // errno is saved before acl_free can change it.
  const int error = errno;
  acl_free(acl);
  // File systems without ACL support skip the test instead of failing it.
  if (set != 0 && (error == ENOTSUP || error == EOPNOTSUPP)) GTEST_SKIP() << "no ACLs on " << tmp.str();
  ASSERT_EQ(set, 0) << std::strerror(error);
  // The entry for user 0 is printed by name, so the expectation looks that name up with getpwuid.
  EXPECT_EQ(AclEntriesText(file), "user:" + std::string(getpwuid(0)->pw_name) + ":rw-,mask::rw-");
  EXPECT_EQ(AclEntriesText(tmp.str() + "missing"), "");
}

// Each case shows how one rule line is read against two wanted pairs. Bracket classes, '|'
// alternatives and KERNELS patterns widen the pairs, and '!=' narrows them. A commented line,
// another subsystem, a line naming no product and a GOTO line cover nothing. A backslash
// continuation and a line without commas still count. uaccess is true only where the line both
// covers a pair and tags uaccess.
TEST(UdevRule, WhichPairsALineCovers) {
  const std::vector<std::pair<int, int>> wanted = {{0x1209, 0x5A01}, {0x1209, 0x5A03}};
  struct Case {
    const char* text;
    std::vector<std::string> pairs;
    bool uaccess;
  };
  const std::vector<Case> cases = {
      {"ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"5a01\", TAG+=\"uaccess\"", {"1209:5A01"}, true},
      {"ATTRS{idVendor}==\"1209\", \\\n  ATTRS{idProduct}==\"5a0[13]\", MODE=\"0660\", GROUP=\"plugdev\"",
       {"1209:5A01", "1209:5A03"}, false},
      {"ENV{ID_VENDOR_ID}==\"1209\", ENV{ID_MODEL_ID}==\"5a01|5a03\", TAG+=\"seat uaccess\"",
       {"1209:5A01", "1209:5A03"}, true},
      {"KERNELS==\"0003:1209:5A03.*\", TAG+=\"uaccess\"", {"1209:5A03"}, true},
      {"ATTRS{idVendor}==\"1209\", ATTRS{idProduct}!=\"5a01\", TAG+=\"uaccess\"", {"1209:5A03"}, true},
      {"SUBSYSTEM==\"input\", ATTRS{idVendor}==\"1209\", TAG+=\"uaccess\"", {}, false},
      {"# ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"5a01\", TAG+=\"uaccess\"", {}, false},
      {"TAG+=\"uaccess\"", {}, false},  // names no device
      {"ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"5a01\", GOTO=\"end\"", {}, false},
      {"ATTRS{idVendor}==\"1209\" ATTRS{idProduct}==\"5a01\" TAG+=\"uaccess\"", {"1209:5A01"}, true},
  };
  for (const Case& c : cases) {
    const RuleCoverage cov = ParseUdevRule(c.text, wanted);
    EXPECT_EQ(cov.pairs, c.pairs) << c.text;
    EXPECT_EQ(cov.uaccess, c.uaccess) << c.text;
  }
}

// Every pair in the shipped configuration's support rows must appear in the shipped rule, each id
// written as four upper-case hexadecimal digits, and the rule must grant uaccess.
TEST(UdevRule, TheShippedRuleCoversTheShippedConfiguration) {
  AppConfig config;
  ASSERT_TRUE(config.ReadDeviceConfig(AppConfig::ConfigPath(ProgramFolder()), u""));
  std::vector<std::pair<int, int>> wanted;
  for (const auto& r : config.support_rows) wanted.emplace_back(r.vid, r.pid);
  const RuleCoverage cov = ParseUdevRule(Read(ProgramFolder() + "udev/70-rodent.rules"), wanted);
  EXPECT_TRUE(cov.uaccess);
  for (const auto& [vid, pid] : wanted) {
    char pair[16];
    std::snprintf(pair, sizeof pair, "%04X:%04X", vid, pid);
    EXPECT_NE(std::find(cov.pairs.begin(), cov.pairs.end(), pair), cov.pairs.end()) << pair;
  }
}

TEST(UdevRule, ThePathNamedInHintsIsTheInstalledCopy) {
  test::TempFolder tmp;
  const std::string prefix = tmp.str() + "usr/local/";
  Write(prefix + "share/rodent/config.xml", "<x/>");
  Write(prefix + "lib/udev/rules.d/70-rodent.rules", "#");
  EXPECT_EQ(UdevRulePath(prefix + "share/rodent/"), prefix + "lib/udev/rules.d/70-rodent.rules");
  // A build tree: the copy beside the program.
  EXPECT_EQ(UdevRulePath(ProgramFolder()), ProgramFolder() + "udev/70-rodent.rules");
}

// The program itself: where the command may stand, its help and its usage errors.
TEST(RodentctlDiagnose, CommandLines) {
  // The command-line cases need a built rodentctl beside the test program and are skipped without
  // one.
  const std::string program = ProgramFolder() + "rodentctl";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "rodentctl is not built";
  struct Case {
    const char* words;
    std::vector<int> statuses;
    const char* starts;
  };
  const std::vector<Case> cases = {
      {"diagnose extra", {kCtlUsage}, "rodentctl: diagnose takes no arguments (rodentctl diagnose --help)\n"},
      {"diagnose --help", {kCtlOk}, "usage: rodentctl diagnose\n"},
      {"--help diagnose", {kCtlOk}, "usage: rodentctl diagnose\n"},
      {"--emulate --trace diagnose", {kCtlOk, kCtlDiagnoseFailed}, "configuration: ok ("},
      {"--emulate my.scenario diagnose", {kCtlOk, kCtlDiagnoseFailed}, "configuration: ok ("},
      {"--help", {kCtlOk}, "usage: rodentctl"},
  };
  for (const Case& c : cases) {
    // Standard error is merged into the pipe, so usage errors are compared as well.
    FILE* pipe = popen((program + " " + c.words + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // pclose returns the wait status, which WIFEXITED and WEXITSTATUS then decode.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << c.words;
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), WEXITSTATUS(status)), c.statuses.end())
        << c.words << " exits " << WEXITSTATUS(status) << ": " << out;
    EXPECT_EQ(out.rfind(c.starts, 0), 0u) << c.words << ": " << out;
  }
}

}  // namespace
