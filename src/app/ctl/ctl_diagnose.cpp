// rodentctl diagnose: the checks and their advice.
#include "app/ctl/ctl_diagnose.h"

#include <acl/libacl.h>
#include <fnmatch.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "build_info.h"
#include "common/text.h"
#include "app/ctl/ctl_commands.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/single_instance.h"
#include "update/package_signature.h"
#include "update/update_service.h"

namespace rodent {

namespace fs = std::filesystem;

namespace {

using Level = DiagnoseCheck::Level;

// The name of the rule file Rodent ships. CheckRule reports a copy with this name that is switched
// off, and a copy of any rule whose name contains "rodent" that an earlier folder hides.
constexpr const char* kRuleName = "70-rodent.rules";
// udev turns the uaccess tag into access rights in this file; a rule that
// sets the tag must sort before it.
constexpr const char* kSeatLateRules = "73-seat-late.rules";

// Appends '/' unless the path is empty or already ends in one, so that names can be concatenated:
// "/sys" becomes "/sys/", and "" stays "".
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Gives four hex digits of the low 16 bits. For example, 0x1a2b gives "1A2B", or "1a2b" when lower
// case is asked for, and 0x12345 gives "2345". The 8-byte buffer holds the four digits and the
// terminator.
std::string Hex4(int v, bool upper = true) {
  char buf[8];
  std::snprintf(buf, sizeof buf, upper ? "%04X" : "%04x", v & 0xFFFF);
  return buf;
}

// The upper-case "VVVV:PPPP" form used in the report lines and as the key in RuleCoverage::pairs.
// For example, (0x1234, 0xabcd) gives "1234:ABCD".
std::string PairText(int vid, int pid) { return Hex4(vid) + ":" + Hex4(pid); }

// The first `limit` bytes of a file ("" when it cannot be read). Reads in
// pieces: sysfs and procfs files tell no size.
std::string ReadSmallFile(const std::string& path, size_t limit = 1 << 20) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  char piece[4096];
  // The comma operator makes each pass read a piece first and then test how much arrived. The
  // final short read still has gcount > 0 and is appended; the read after it yields 0 and ends the
  // loop. The size is tested only before a read, so text can pass limit by up to 4095 bytes, and
  // the next line cuts that off.
  while (text.size() < limit && in.read(piece, sizeof piece), in.gcount() > 0) {
    text.append(piece, static_cast<size_t>(in.gcount()));
  }
  if (text.size() > limit) text.resize(limit);
  return text;
}

// An empty or all-whitespace input gives an empty string. Otherwise spaces, tabs, CR and LF are
// stripped at both ends only.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Matches `text` against a udev pattern: glob patterns separated by '|'.
bool UdevMatch(const std::string& pattern, const std::string& text) {
  // Tries each '|'-separated alternative with fnmatch in turn and returns at the first hit, so
  // "hidraw*|usb" matches "hidraw3". A trailing '|' leaves an empty alternative, which matches
  // only an empty text.
  size_t start = 0;
  while (true) {
    const size_t bar = pattern.find('|', start);
    const std::string one = pattern.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (fnmatch(one.c_str(), text.c_str(), 0) == 0) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

// One KEY OP "VALUE" part of a rule line. The key keeps its {attribute} suffix, e.g. key
// "ATTRS{idVendor}", op "==", value "1234".
struct Assignment {
  std::string key;
  std::string op;
  std::string value;
};

// KEY OP "VALUE", separated by commas. Stops at the first malformed part.
std::vector<Assignment> SplitRuleLine(const std::string& line) {
  // For example, `SUBSYSTEM=="hidraw", ATTRS{idVendor}=="1234", TAG+="uaccess"` yields three
  // assignments. A part without a key, an operator or a quoted value ends the parsing, so the
  // parts after it are never judged. A value ends at the next '"' whatever precedes it.
  std::vector<Assignment> out;
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
    if (i >= n) break;
    Assignment a;
    while (i < n && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) a.key += line[i++];
    // A brace suffix is copied whole up to the first '}', so the attribute name inside may hold
    // characters the key loop rejects. An unclosed brace ends the line's parsing.
    if (i < n && line[i] == '{') {
      const size_t close = line.find('}', i);
      if (close == std::string::npos) break;
      a.key += line.substr(i, close - i + 1);
      i = close + 1;
    }
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < n && std::strchr("=!+-:", line[i])) a.op += line[i++];
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The operator is any run of the characters "=!+-:". So "==", "!=", "+=", "-=" and ":=" all
    // pass here, and JudgeLine decides which ones matter.
    if (a.key.empty() || a.op.empty() || i >= n || line[i] != '"') break;
    const size_t end = line.find('"', i + 1);
    if (end == std::string::npos) break;
    a.value = line.substr(i + 1, end - i - 1);
    i = end + 1;
    out.push_back(a);
  }
  return out;
}

// Only these three spellings name the vendor id: a sysfs attribute of the device or of a parent,
// or udev's property. A rule that names the vendor any other way does not count as naming the
// device.
bool IsVendorKey(const std::string& k) {
  return k == "ATTRS{idVendor}" || k == "ATTR{idVendor}" || k == "ENV{ID_VENDOR_ID}";
}
// Same as IsVendorKey, for the product id.
bool IsProductKey(const std::string& k) {
  return k == "ATTRS{idProduct}" || k == "ATTR{idProduct}" || k == "ENV{ID_MODEL_ID}";
}

// Whether the rule line gives a hidraw node of this USB pair access rights.
struct LineVerdict {
  // True only when the line names the device, grants some access, and every condition it
  // recognises holds for this pair.
  bool matches = false;
  // True when the grant includes the uaccess tag. It is cleared whenever matches is false, so it
  // never reports a line that does not apply.
  bool uaccess = false;
};
// Conditions on keys it does not know are taken as met. A line counts only if a vendor, product or
// KERNELS condition names the device (SUBSYSTEM and ACTION alone never do) and a TAG, MODE, GROUP
// or OWNER assignment grants access. Example: for 1234:abcd, `ATTRS{idVendor}=="1234",
// MODE="0660"` matches without uaccess.
LineVerdict JudgeLine(const std::vector<Assignment>& parts, int vid, int pid) {
  LineVerdict v;
  bool names_device = false;
  bool grants = false;
  // sysfs shows the USB ids in lower case; a HID device's kernel name is
  // "BBBB:VVVV:PPPP.NNNN" in upper case.
  const std::string vendor = Hex4(vid, false);
  const std::string product = Hex4(pid, false);
  // A representative kernel name: bus 0003 (USB), the ids in upper case, instance .0001. A KERNELS
  // pattern such as "0003:1234:ABCD.*" matches it; a pattern pinned to another instance number
  // does not.
  const std::string kernels = "0003:" + Hex4(vid) + ":" + Hex4(pid) + ".0001";
  bool all = true;
  for (const Assignment& a : parts) {
    const bool is_match = a.op == "==" || a.op == "!=";
    if (is_match) {
      std::string subject;
      if (IsVendorKey(a.key)) {
        subject = vendor;
      } else if (IsProductKey(a.key)) {
        subject = product;
      } else if (a.key == "KERNELS") {
        subject = kernels;
      } else if (a.key == "SUBSYSTEM") {
        // The node judged is always a hidraw device being added, so a line limited to
        // SUBSYSTEM=="usb" or ACTION=="remove" fails.
        subject = "hidraw";
      } else if (a.key == "ACTION") {
        subject = "add";
      } else {
        continue;  // other conditions are taken as met
      }
      if (a.key != "SUBSYSTEM" && a.key != "ACTION") names_device = true;
      const bool hit = UdevMatch(a.value, subject);
      // For "==" a miss fails the line; for "!=" a hit fails it. For example,
      // ATTRS{idProduct}!="abcd" fails the line for product 0xabcd.
      if (hit != (a.op == "==")) all = false;
    } else if (a.key == "TAG" && (a.op == "+=" || a.op == "=")) {
      // A TAG value may list several tags separated by spaces. Only "uaccess" counts, and only
      // with "+=" or "=".
      std::stringstream tags(a.value);
      for (std::string t; std::getline(tags, t, ' ');) {
        if (t == "uaccess") {
          grants = true;
          v.uaccess = true;
        }
      }
    } else if (a.key == "MODE" || a.key == "GROUP" || a.key == "OWNER") {
      // Any operator and any value count as a grant here. The node's real owner, group and mode
      // are shown by CheckNodes.
      grants = true;
    }
  }
  v.matches = names_device && grants && all;
  if (!v.matches) v.uaccess = false;
  return v;
}

// Collects the distinct (vid, pid) pairs of support_rows in first-seen order, so models that share
// a receiver id are checked once.
std::vector<std::pair<int, int>> ConfiguredPairs(const AppConfig& config) {
  std::vector<std::pair<int, int>> pairs;
  for (const auto& r : config.support_rows) {
    const std::pair<int, int> p{r.vid, r.pid};
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  }
  return pairs;
}

// Returns the name and description of the first connection with this pair, or "unknown" when none
// has it. It is reached only when config is non-null, because pairs stay empty otherwise.
std::string PairName(const AppConfig& config, int vid, int pid) {
  for (const auto& c : config.connections) {
    if (c.vid == vid && c.pid == pid) {
      std::string name = ToUtf8(c.name);
      if (!c.desc.empty()) name += ", " + ToUtf8(c.desc);
      return name;
    }
  }
  return "unknown";
}

// Falls back to the numeric id when the account database has no entry. GroupName does the same for
// groups.
std::string UserName(uid_t uid) {
  if (const passwd* pw = getpwuid(uid)) return pw->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (const group* gr = getgrgid(gid)) return gr->gr_name;
  return std::to_string(gid);
}

// Shows the permission bits, including setuid, setgid and sticky, as four octal digits. For
// example, mode 020660 gives "0660".
std::string ModeText(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Uses the absolute installed path that SystemDiagnoseRoots found, or the relative source-tree
// path when none was found. Replugging is needed so that the kernel makes the nodes again under
// the reloaded rule.
std::string InstallAdvice(const DiagnoseRoots& roots) {
  const std::string rule = roots.installed_rule.empty() ? std::string("data/udev/") + kRuleName : roots.installed_rule;
  return "sudo cp " + rule +
         " /etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm trigger, then replug the "
         "mouse or its receiver";
}

// --- The checks ---------------------------------------------------------------------

struct Context {
  const DiagnoseRoots& roots;
  // Null when the configuration could not be read. pairs is then empty, and CheckNodes and
  // CheckRule report "not checked".
  const AppConfig* config;
  // Filled once from ConfiguredPairs in RunDiagnoseChecks; no check changes it.
  std::vector<std::pair<int, int>> pairs;
  // Filled by the checks for the later ones.
  bool node_denied = false;
  // Set by CheckRule: every pair is covered by an effective rule that does not use uaccess after
  // 73-seat-late.rules.
  bool rule_covers_all = false;
  // Set by CheckRule when a counted covering rule uses the uaccess tag.
  bool rule_uaccess = false;
};

// Reports a problem when the configuration is unreadable or names no pair. Otherwise the summary
// gives the pair count, e.g. "…, 3 vendor/product pairs".
DiagnoseCheck CheckConfig(const Context& c) {
  DiagnoseCheck check{"configuration", Level::kOk, "", {}};
  if (!c.config) {
    check.level = Level::kProblem;
    check.summary = "cannot read " + c.roots.config_path + ": reinstall Rodent (it names the supported mice)";
    return check;
  }
  if (c.pairs.empty()) {
    check.level = Level::kProblem;
    check.summary = c.roots.config_path + " names no supported mouse: reinstall Rodent";
    return check;
  }
  check.summary = c.roots.config_path + ", " + std::to_string(c.pairs.size()) + " vendor/product pairs";
  return check;
}

// Lists the class/hidraw entries in sysfs, reads each one's HID_ID from uevent and keeps the
// supported pairs. It then stats the matching node under roots.dev and reports its owner, mode,
// extra ACL entries and whether this user may open it. It must run before CheckSeat, which reads
// node_denied.
DiagnoseCheck CheckNodes(Context& c) {
  DiagnoseCheck check{"hidraw nodes", Level::kOk, "", {}};
  if (c.pairs.empty()) {
    check.level = Level::kProblem;
    check.summary = "not checked: no supported vendor/product pair is known";
    return check;
  }
  const std::string classes = WithSlash(c.roots.sysfs) + "class/hidraw/";
  std::vector<std::string> names;
  std::error_code ec;
  // A missing or unreadable class folder gives no names. found stays 0, and the summary asks for
  // the mouse to be plugged in.
  for (fs::directory_iterator it(classes, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // hidraw2 before hidraw10.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Shorter names first, so that "hidraw2" sorts before "hidraw10".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  int found = 0;
  std::vector<std::string> denied;
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    std::istringstream uevent(ReadSmallFile(classes + name + "/device/uevent", 64 * 1024));
    unsigned bus = 0, vid = 0, pid = 0;
    bool have_id = false;
    for (std::string line; std::getline(uevent, line);) {
      // For example, "HID_ID=0003:00001234:0000ABCD" gives bus 3, vid 0x1234, pid 0xABCD. Entries
      // without a parsable HID_ID are skipped.
      if (line.rfind("HID_ID=", 0) == 0 && std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vid, &pid) == 3) {
        have_id = true;
      }
    }
    if (!have_id) continue;
    // Keeps only the low 16 bits of the eight-digit fields before comparing with the configured
    // pairs.
    const std::pair<int, int> pair{static_cast<int>(vid & 0xFFFF), static_cast<int>(pid & 0xFFFF)};
    if (std::find(c.pairs.begin(), c.pairs.end(), pair) == c.pairs.end()) continue;
    ++found;
    const std::string node = WithSlash(c.roots.dev) + name;
    std::string line = node + "  " + PairText(pair.first, pair.second) + " (" +
                       PairName(*c.config, pair.first, pair.second) + ")";
    struct stat st;
    // stat fails when the kernel lists the device but the node is absent under roots.dev; the
    // errno text is kept in the detail line.
    if (stat(node.c_str(), &st) != 0) {
      missing.push_back(node);
      check.details.push_back(line + "  missing: " + std::strerror(errno));
      continue;
    }
    line += "  " + UserName(st.st_uid) + ":" + GroupName(st.st_gid) + " " + ModeText(st.st_mode);
    const std::string acl = c.roots.acl_text ? c.roots.acl_text(node) : std::string();
    line += acl.empty() ? "  no ACL" : "  ACL " + acl;
    // Without an access function the node counts as not openable. RunDiagnoseChecks always
    // supplies one.
    const bool may_open = c.roots.access ? c.roots.access(node, R_OK | W_OK) : false;
    line += may_open ? "  ok" : "  you may not open it";
    if (!may_open) denied.push_back(node);
    check.details.push_back(line);
  }
  // Missing nodes count as denied too, so CheckSeat rates an absent seat as a problem in both
  // cases.
  c.node_denied = !denied.empty() || !missing.empty();
  // The summary follows a fixed priority: no node found, then a missing node, then a denied node,
  // then all ok. Only the first offending node is named.
  if (found == 0) {
    check.level = Level::kProblem;
    check.summary =
        "no hidraw node of a supported mouse: plug in the mouse (or its receiver) and switch it on; "
        "`rodentctl --emulate list` works without one";
  } else if (!missing.empty()) {
    check.level = Level::kProblem;
    check.summary = "the kernel has " + missing.front() +
                    " but there is no such node: is udev running? (sudo udevadm trigger)";
  } else if (!denied.empty()) {
    check.level = Level::kProblem;
    // For example, three denied nodes give "you may not open /dev/hidraw2 and 2 more: …".
    check.summary = "you may not open " + denied.front() +
                    (denied.size() > 1 ? " and " + std::to_string(denied.size() - 1) + " more" : std::string()) +
                    ": see the udev rule and seat checks below";
  } else {
    check.summary = std::to_string(found) + (found == 1 ? " node" : " nodes") + ", all yours to open";
  }
  return check;
}

// Whether `path` is a rule file udev ignores on purpose: a link to /dev/null or empty.
bool Masked(const std::string& path) {
  // Follows udev's masking convention: a symlink whose target is literally "/dev/null", or an
  // existing file of size zero. is_regular_file follows links, so a link to an empty file also
  // counts.
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    const fs::path target = fs::read_symlink(path, ec);
    if (!ec && target == "/dev/null") return true;
  }
  return fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0;
}

// Builds udev's effective rule set from roots.rule_folders, parses each unmasked file with
// ParseUdevRule, and marks a pair covered when a rule names and grants it. A uaccess rule that
// sorts at or after 73-seat-late.rules covers nothing.
DiagnoseCheck CheckRule(Context& c) {
  DiagnoseCheck check{"udev rule", Level::kOk, "", {}};
  if (c.pairs.empty()) {
    check.level = Level::kProblem;
    check.summary = "not checked: no supported vendor/product pair is known";
    return check;
  }
  // udev's view: every *.rules file, the first folder's copy of each name.
  std::map<std::string, std::string> effective;  // name -> path
  std::vector<std::string> hidden;
  std::vector<std::string> read_folders;
  for (const std::string& folder_raw : c.roots.rule_folders) {
    const std::string folder = WithSlash(folder_raw);
    read_folders.push_back(folder);
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Only names ending in ".rules" with at least one character before the suffix are kept.
      if (name.size() > 6 && name.compare(name.size() - 6, 6, ".rules") == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (effective.count(name)) {
        if (name == kRuleName || name.find("rodent") != std::string::npos) {
          hidden.push_back(folder + name + " is hidden by " + effective[name]);
        }
        continue;
      }
      effective[name] = folder + name;
    }
  }
  std::set<std::pair<int, int>> covered;
  std::vector<std::string> late;
  // std::map iterates in name order, the order udev applies the files in, so the detail lines
  // follow that order.
  for (const auto& [name, path] : effective) {
    if (Masked(path)) {
      if (name == kRuleName) check.details.push_back(path + " is switched off (empty or a link to /dev/null)");
      continue;
    }
    // An unreadable file reads as "" and covers nothing, so it gets no detail line.
    const RuleCoverage cov = ParseUdevRule(ReadSmallFile(path), c.pairs);
    if (cov.pairs.empty()) continue;
    std::string line = path + " covers";
    for (const std::string& p : cov.pairs) line += " " + p;
    // Plain string comparison: "80-rodent.rules" sorts late and "70-rodent.rules" does not. A file
    // named exactly 73-seat-late.rules also counts as late. A late rule that grants only by MODE,
    // GROUP or OWNER still covers.
    if (cov.uaccess && name >= kSeatLateRules) {
      late.push_back(path);
      line += " but sorts after " + std::string(kSeatLateRules) + ", so its uaccess tag has no effect";
    } else {
      // Turns the rule's "VVVV:PPPP" texts back into the configured integer pairs it covers.
      for (const auto& pair : c.pairs) {
        if (std::find(cov.pairs.begin(), cov.pairs.end(), PairText(pair.first, pair.second)) != cov.pairs.end()) {
          covered.insert(pair);
        }
      }
      if (cov.uaccess) c.rule_uaccess = true;
    }
    check.details.push_back(line);
  }
  for (const std::string& h : hidden) check.details.push_back(h);

  // The installed copy udev does not read (a prefix other than /usr).
  std::string unread;
  // Reports an installed rule whose folder is a rules.d folder that udev does not read, for
  // example one installed under a prefix other than those in rule_folders.
  if (!c.roots.installed_rule.empty()) {
    const std::string folder = WithSlash(fs::path(c.roots.installed_rule).parent_path().string());
    if (std::find(read_folders.begin(), read_folders.end(), folder) == read_folders.end() &&
        folder.find("/rules.d/") != std::string::npos) {
      unread = c.roots.installed_rule;
      check.details.push_back(unread + " was installed with Rodent, but udev does not read " + folder);
    }
  }

  std::vector<std::string> uncovered;
  for (const auto& pair : c.pairs) {
    if (!covered.count(pair)) {
      uncovered.push_back(PairText(pair.first, pair.second) + " (" + PairName(*c.config, pair.first, pair.second) +
                          ")");
    }
  }
  // Set before both returns, so later code sees the result whether or not all pairs are covered.
  c.rule_covers_all = uncovered.empty();
  if (uncovered.empty()) {
    check.summary = "every supported pair is covered";
    return check;
  }
  check.level = Level::kProblem;
  // With nothing covered, the summary tells apart a rule that is missing from one installed only
  // under a late name.
  if (covered.empty()) {
    check.summary = std::string(late.empty() ? "not installed" : "installed under a name that sorts too late") +
                    ": " + InstallAdvice(c.roots);
  } else {
    std::string list;
    // Joins the uncovered pairs with ", ", e.g. "1234:ABCD (name), 1234:ABCE (name)".
    for (const std::string& u : uncovered) list += (list.empty() ? "" : ", ") + u;
    check.summary = "does not cover " + list + ": install the current rule: " + InstallAdvice(c.roots);
  }
  return check;
}

// Judges the logind state from roots.seat. Without that function a value-initialised SeatState is
// judged instead.
DiagnoseCheck CheckSeat(const Context& c) {
  DiagnoseCheck check{"seat session", Level::kOk, "", {}};
  const SeatState s = c.roots.seat ? c.roots.seat() : SeatState{};
  if (!s.own_session.empty()) {
    check.details.push_back("this terminal's session: " + s.own_session +
                            (s.own_seat.empty() ? " (no seat)" : " on " + s.own_seat));
  }
  // Missing seat is what matters only when access hangs on the uaccess tag.
  const Level missing = c.node_denied ? Level::kProblem : Level::kNote;
  if (!s.logind) {
    check.level = missing;
    check.summary =
        "logind is not running, so the rule's uaccess tag gives nobody access; give a group access "
        "instead (a rule of your own with GROUP=\"plugdev\", MODE=\"0660\", and join that group)";
    return check;
  }
  if (s.active_seats.empty()) {
    check.level = missing;
    check.summary =
        "you have no active session at a seat (a login over ssh, or another user in front): the rule's "
        "uaccess tag gives the nodes to the user at the seat only; log in at the seat, or give a group access "
        "with a rule of your own (GROUP=\"plugdev\", MODE=\"0660\")";
    return check;
  }
  std::string seats;
  for (const std::string& seat : s.active_seats) seats += (seats.empty() ? "" : ", ") + seat;
  check.summary = "active at " + seats;
  return check;
}

// Whether a lock is held on the file at `path` (any process, any kind), from /proc/locks.
bool LockHeld(const std::string& proc, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  std::istringstream locks(ReadSmallFile(WithSlash(proc) + "locks", 4 << 20));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      unsigned maj = 0, min = 0;
      unsigned long long ino = 0;
      char tail = 0;
      if (std::count(w.begin(), w.end(), ':') != 2) continue;
      // A word such as "08:01:123456" gives major 0x08, minor 0x01 and inode 123456. Words with
      // another colon count, like the leading "1:", are skipped. The %c must find nothing, so a
      // word with trailing text is rejected.
      if (std::sscanf(w.c_str(), "%x:%x:%llu%c", &maj, &min, &ino, &tail) != 3) continue;
      if (maj == major(st.st_dev) && min == minor(st.st_dev) && ino == st.st_ino) return true;
    }
  }
  return false;
}

// Chooses the lock folder the way the window's single-instance check does, so both see the same
// lock path. "running" means only that some process holds a lock on that file.
DiagnoseCheck CheckWindow(const Context& c) {
  DiagnoseCheck check{"window", Level::kOk, "", {}};
  std::string problems;
  const std::string folder = SingleInstance::ChooseFolder(c.roots.runtime_folders, c.roots.product, &problems);
  if (folder.empty()) {
    check.level = Level::kNote;
    check.summary = "cannot tell whether it runs (" + problems + ")";
    return check;
  }
  const SingleInstance instance(folder, c.roots.product);
  if (LockHeld(c.roots.proc, instance.lock_path())) {
    check.summary = "running (" + instance.lock_path() + " is held)";
  } else {
    check.summary = "not running";
  }
  return check;
}

// Whether this user may write into `folder`, or create it.
std::string FolderProblem(const DiagnoseRoots& roots, const std::string& folder) {
  std::error_code ec;
  fs::path p = folder;
  // A trailing slash leaves an empty filename; taking the parent turns "a/b/" into "a/b".
  if (!p.empty() && p.filename().empty()) p = p.parent_path();
  if (fs::exists(p, ec)) {
    if (!fs::is_directory(p, ec)) return p.string() + " is not a folder: move it aside";
    if (!roots.access(p.string(), W_OK | X_OK)) {
      return "cannot write into " + p.string() + ": make it yours (sudo chown -R \"$USER\" '" + p.string() + "')";
    }
    return {};
  }
  // Walks up to the nearest existing ancestor, which must be a folder this user may write and
  // search. For example, with only ~/.local present, ~/.local/share/Rodent/db/ is judged by
  // ~/.local.
  for (fs::path up = p.parent_path(); !up.empty(); up = up.parent_path()) {
    if (!fs::exists(up, ec)) {
      // The root's parent is the root itself, so without this break an absolute path with no
      // existing ancestor would loop forever.
      if (up == up.parent_path()) break;
      continue;
    }
    if (!fs::is_directory(up, ec)) return up.string() + " is not a folder, so " + p.string() + " cannot be made";
    if (!roots.access(up.string(), W_OK | X_OK)) {
      return p.string() + " cannot be made in " + up.string() + ": make that folder yours";
    }
    return {};
  }
  return "cannot make " + p.string();
}

// Checks the configuration folder, the data folder and its db/ subfolder, skipping empty ones. It
// also checks the settings file that this folder holds.
DiagnoseCheck CheckFolders(const Context& c) {
  DiagnoseCheck check{"settings and data folders", Level::kOk, "", {}};
  std::vector<std::string> problems;
  for (const std::string& folder : {c.roots.config_folder, c.roots.data_folder, c.roots.data_folder + "db/"}) {
    if (folder.empty()) continue;
    const std::string problem = FolderProblem(c.roots, folder);
    std::error_code ec;
    const bool exists = fs::exists(folder, ec);
    // A folder that does not exist but can be made is reported "ok (made at the first start)".
    check.details.push_back(folder + (problem.empty() ? (exists ? "  ok" : "  ok (made at the first start)")
                                                      : "  " + problem));
    if (!problem.empty()) problems.push_back(problem);
  }
  // The settings file is replaced as a whole, so the folder matters; but a
  // file Rodent refuses to read is never rewritten either.
  if (!c.roots.config_folder.empty()) {
    const std::string file = c.roots.config_folder + "settings.conf";
    std::error_code ec;
    std::string problem;
    // symlink_status makes a dangling link count as present. is_regular_file follows links, so
    // that link, or a folder with this name, is reported.
    if (fs::exists(fs::symlink_status(file, ec))) {
      if (!fs::is_regular_file(file, ec)) {
        problem = file + " is not a regular file, so no setting is read or saved: move it aside";
      } else if (fs::file_size(file, ec) > FileSettings::kMaxBytes) {
        // kMaxBytes >> 20 gives the limit in whole MiB, rounded down.
        problem = file + " is larger than " + std::to_string(FileSettings::kMaxBytes >> 20) +
                  " MiB, so no setting is read or saved: move it aside";
      }
      check.details.push_back(file + "  " + (problem.empty() ? std::string("ok") : problem));
    }
    if (!problem.empty()) problems.push_back(problem);
  }
  if (!problems.empty()) {
    check.level = Level::kProblem;
    check.summary = problems.front();
  } else {
    check.summary = "writable";
  }
  return check;
}

// "ok", or what "PRAGMA quick_check" (or opening) says.
std::string QuickCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed on this path
    // too.
    result = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return result;
  }
  // Waits up to 2000 ms for a lock another process holds instead of failing at once with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) {
    result = sqlite3_errmsg(db);
    sqlite3_close(db);
    return result;
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (!result.empty()) result += "; ";
    result += text ? text : "";
    // Stops after about 300 characters of findings. rc is then still SQLITE_ROW, so the next line
    // keeps the collected text.
    if (result.size() > 300) break;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) result = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

// Quick-checks every *.db file in the data folder's db/ subfolder, in name order. The first
// database that fails gives the summary; every database gets a detail line.
DiagnoseCheck CheckDatabases(const Context& c) {
  DiagnoseCheck check{"settings databases", Level::kOk, "", {}};
  const std::string folder = c.roots.data_folder + "db/";
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    check.summary = "none yet; made at the first read of a mouse";
    return check;
  }
  std::string first;
  for (const std::string& f : files) {
    std::string verdict = QuickCheck(f);
    // Only a database that passes is tested for writability, so a damaged one reports its damage
    // first.
    if (verdict == "ok" && !c.roots.access(f, R_OK | W_OK)) verdict = "not writable for you";
    check.details.push_back(f + "  " + verdict);
    if (verdict != "ok" && first.empty()) {
      first = f + ": " + verdict +
              "; with Rodent closed, move it aside (mv '" + f + "' '" + f +
              ".broken') and Rodent makes a new one with the mouse's defaults";
      // An unwritable database gets chown advice instead of the advice to move it aside.
      if (verdict == "not writable for you") first = f + " is not writable for you: make it yours (sudo chown \"$USER\" '" + f + "')";
    }
  }
  if (!first.empty()) {
    check.level = Level::kProblem;
    check.summary = first;
  } else {
    check.summary = std::to_string(files.size()) + (files.size() == 1 ? " database passes" : " databases pass") +
                    " PRAGMA quick_check";
  }
  return check;
}

// Without a display probe the check is only a note. A platform that is not usable is also only a
// note, because rodentctl needs no display.
DiagnoseCheck CheckDisplay(const Context& c) {
  DiagnoseCheck check{"Qt platform", Level::kOk, "", {}};
  if (!c.roots.display) {
    check.level = Level::kNote;
    check.summary = "not checked";
    return check;
  }
  const DisplayChoice d = c.roots.display();
  if (!d.usable) {
    check.level = Level::kNote;
    check.summary = "none usable (" + d.problem + "): the window cannot start here; rodentctl works without one";
    return check;
  }
  // An empty platform name means the choice came from -platform or QT_QPA_PLATFORM rather than
  // from a name the probe reported.
  check.summary = d.platform.empty() ? "the one chosen by -platform or QT_QPA_PLATFORM is usable" : d.platform;
  return check;
}

// Shows the update base that update.conf and the shipped upgrade URL resolve to, its firmware
// location and its plain-http hosts. Any rejected line of the file makes this a problem.
DiagnoseCheck CheckUpdateService(const Context& c) {
  DiagnoseCheck check{"Update service", Level::kOk, "", {}};
  const UpdateServiceConfig service = UpdateServiceConfig::Load(c.roots.config_folder);
  const std::string shipped = c.config ? ToUtf8(c.config->upgrade_url) : std::string();
  const std::string base = service.ApplicationBase(shipped);
  const std::string file = WithSlash(c.roots.config_folder) + kUpdateServiceFile;
  check.summary = base.empty() ? "none set: no update is looked for (to set one: " + file + ", see README)" : base;
  if (!service.firmware.empty()) check.details.push_back("firmware below " + service.firmware);
  for (const std::string& host : service.plain_http_hosts) check.details.push_back("plain http allowed to " + host);
  if (!service.problems.empty()) {
    check.level = Level::kProblem;
    check.summary = "lines of " + file + " were not taken";
    check.details.insert(check.details.end(), service.problems.begin(), service.problems.end());
  }
  return check;
}

// Loads the shipped and user-added keys and lists each one's fingerprint. No key at all, or any
// problem reported while loading, makes this a problem.
DiagnoseCheck CheckTrustedKeys(const Context& c) {
  DiagnoseCheck check{"Trusted keys", Level::kOk, "", {}};
  if (c.roots.program_folder.empty()) {
    check.level = Level::kNote;
    check.summary = "not checked";
    return check;
  }
  const TrustedKeys keys = TrustedKeys::Load(c.roots.program_folder, c.roots.config_folder);
  for (const TrustedKey& k : keys.keys()) {
    check.details.push_back(k.name + (k.shipped ? " (shipped)" : " (added by you)") + " SHA256:" + k.fingerprint);
  }
  check.summary = std::to_string(keys.keys().size()) + (keys.keys().size() == 1 ? " key" : " keys") +
                  " may sign an update package";
  if (keys.empty()) {
    check.level = Level::kProblem;
    check.summary = "none: every update package is refused (" + WithSlash(c.roots.program_folder) +
                    kShippedKeyFolder + " is missing or empty)";
  }
  // Problems keep the key-count summary and only add their lines to the details.
  if (!keys.problems().empty()) {
    check.level = Level::kProblem;
    for (const std::string& p : keys.problems()) check.details.push_back(p);
  }
  return check;
}

// Names the source the window would use to see which window is in front. Following programs
// instead of the window in front is a note, not a problem.
DiagnoseCheck CheckFrontSource(const Context& c) {
  DiagnoseCheck check{"window in front", Level::kOk, "", {}};
  if (!c.roots.front_source) {
    check.level = Level::kNote;
    check.summary = "not checked";
    return check;
  }
  std::string detail;
  const FrontSource source = c.roots.front_source(detail);
  check.summary = std::string(FrontSourceName(source)) + " (" + detail + ")";
  if (source == FrontSource::kPrograms) {
    check.level = Level::kNote;
    check.summary += ": profiles follow the newest running program a profile names, not the window in front";
  }
  return check;
}

// --- The real system ------------------------------------------------------------

}  // namespace

// Returns only the ACL entries beyond the mode bits, e.g. "user:NAME:rw-,mask::rw-". It returns ""
// when there is no ACL or it cannot be read.
std::string AclEntriesText(const std::string& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return {};
  std::string out;
  // acl_equiv_mode returns 0 when the ACL says no more than owner, group and other, so there is
  // nothing to show.
  if (acl_equiv_mode(acl, nullptr) != 0) {  // more than owner, group and others
    if (char* text = acl_to_any_text(acl, nullptr, ',', 0)) {
      // Only the entries beyond the mode bits: named users and groups, the mask.
      std::stringstream entries(text);
      for (std::string e; std::getline(entries, e, ',');) {
        // Drops the unnamed user::, group:: and other:: entries, which the mode text already
        // shows.
        const bool plain = e.rfind("user::", 0) == 0 || e.rfind("group::", 0) == 0 || e.rfind("other::", 0) == 0;
        if (!plain) out += (out.empty() ? "" : ",") + e;
      }
      acl_free(text);
    }
  }
  acl_free(acl);
  return out;
}

namespace {

// Treats logind as running when the system was booted with systemd and /run/systemd/seats/ exists.
// It then collects the seats where this user is active and this process's session and seat.
SeatState SystemSeat() {
  SeatState s;
  s.logind = sd_booted() > 0 && access("/run/systemd/seats/", F_OK) == 0;
  if (!s.logind) return s;
  char** seats = nullptr;
  // require_active=1 returns only seats with an active session of this user. A negative result
  // skips the loop, and each string and the array are freed.
  const int n = sd_uid_get_seats(getuid(), 1, &seats);
  for (int i = 0; i < n; ++i) {
    s.active_seats.push_back(seats[i]);
    free(seats[i]);
  }
  free(seats);
  char* session = nullptr;
  // XDG_SESSION_ID is preferred. Otherwise the calling process's own session is asked for (pid 0).
  const char* env = std::getenv("XDG_SESSION_ID");
  if (env && *env) {
    s.own_session = env;
  } else if (sd_pid_get_session(0, &session) >= 0 && session) {
    s.own_session = session;
  }
  free(session);
  if (!s.own_session.empty()) {
    char* seat = nullptr;
    if (sd_session_get_seat(s.own_session.c_str(), &seat) >= 0 && seat) s.own_seat = seat;
    free(seat);
  }
  return s;
}

}  // namespace

// Reports which of the wanted pairs any line of the rule text names and grants, and whether any
// such grant uses uaccess. Each pair is listed once, in the order lines first cover it.
RuleCoverage ParseUdevRule(const std::string& text, const std::vector<std::pair<int, int>>& wanted) {
  RuleCoverage out;
  std::istringstream in(text);
  std::string logical;
  auto judge = [&](const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') return;
    const std::vector<Assignment> parts = SplitRuleLine(t);
    for (const auto& [vid, pid] : wanted) {
      const LineVerdict v = JudgeLine(parts, vid, pid);
      if (!v.matches) continue;
      const std::string pair = PairText(vid, pid);
      if (std::find(out.pairs.begin(), out.pairs.end(), pair) == out.pairs.end()) out.pairs.push_back(pair);
      if (v.uaccess) out.uaccess = true;
    }
  };
  for (std::string line; std::getline(in, line);) {
    // Drops a CR so that files with CRLF line ends still join and match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A trailing backslash joins the next physical line to this one. A comment is recognised only
    // at the start of the joined line.
    if (!line.empty() && line.back() == '\\') {
      logical += line.substr(0, line.size() - 1);
      continue;
    }
    judge(logical + line);
    logical.clear();
  }
  // A final line that still ends in a backslash is judged as it stands.
  if (!logical.empty()) judge(logical);
  return out;
}

// Looks for the rule beside the program (udev/), then in <prefix>/lib/udev/rules.d/ relative to
// <prefix>/share/rodent/, then under RODENT_INSTALL_PREFIX. The relative source-tree path is the
// last resort, returned whether or not it exists.
std::string UdevRulePath(const std::string& program_folder) {
  const std::string folder = WithSlash(program_folder);
  const std::string beside = folder + "udev/" + kRuleName;
  if (IsFile(beside)) return beside;
  // Installed: <prefix>/share/rodent/ beside <prefix>/lib/udev/rules.d/.
  if (!program_folder.empty()) {
    const std::string installed =
        (fs::path(folder) / ".." / ".." / "lib" / "udev" / "rules.d" / kRuleName).lexically_normal().string();
    if (IsFile(installed)) return installed;
  }
  const std::string prefixed = std::string(RODENT_INSTALL_PREFIX) + "/lib/udev/rules.d/" + kRuleName;
  if (IsFile(prefixed)) return prefixed;
  return std::string("data/udev/") + kRuleName;
}

DiagnoseRoots SystemDiagnoseRoots(const std::string& program_folder, const std::string& product) {
  DiagnoseRoots r;
  const std::string rule = UdevRulePath(program_folder);
  // installed_rule stays empty when no file was found, so InstallAdvice then names the source-tree
  // path.
  r.installed_rule = IsFile(rule) ? fs::absolute(rule).lexically_normal().string() : std::string();
  r.config_path = AppConfig::ConfigPath(program_folder);
  r.product = product.empty() ? "Rodent" : product;
  r.runtime_folders = RuntimeFolders();
  r.config_folder = ConfigFolder(r.product);
  r.data_folder = DataFolder(r.product);
  r.program_folder = program_folder;
  r.access = [](const std::string& path, int mode) { return ::access(path.c_str(), mode) == 0; };
  r.acl_text = AclEntriesText;
  r.seat = SystemSeat;
  // Probes with an environment built from this process and no command-line arguments.
  r.display = [] { return ChooseDisplayPlatform(DisplayEnvironment::FromProcess(0, nullptr), SystemDisplayProbes()); };
  r.front_source = [](std::string& detail) { return OfferedFrontSource(detail); };
  return r;
}

// Runs the checks in a fixed order. CheckNodes must precede CheckSeat because it sets node_denied,
// and CheckRule fills rule_covers_all and rule_uaccess.
std::vector<DiagnoseCheck> RunDiagnoseChecks(const DiagnoseRoots& roots_in, const AppConfig* config) {
  // Works on a copy so that a missing access function can be filled in without touching the
  // caller's roots.
  DiagnoseRoots roots = roots_in;
  if (!roots.access) {
    roots.access = [](const std::string& path, int mode) { return ::access(path.c_str(), mode) == 0; };
  }
  // Context keeps a reference to this local copy; it stays valid until the last check returns.
  Context c{roots, config, config ? ConfiguredPairs(*config) : std::vector<std::pair<int, int>>{}};
  std::vector<DiagnoseCheck> checks;
  checks.push_back(CheckConfig(c));
  checks.push_back(CheckNodes(c));
  checks.push_back(CheckRule(c));
  checks.push_back(CheckSeat(c));
  checks.push_back(CheckWindow(c));
  checks.push_back(CheckFolders(c));
  checks.push_back(CheckDatabases(c));
  checks.push_back(CheckDisplay(c));
  checks.push_back(CheckUpdateService(c));
  checks.push_back(CheckTrustedKeys(c));
  checks.push_back(CheckFrontSource(c));
  return checks;
}

// Prints one line per check and its indented details. Only kProblem checks are counted, so notes
// never change the exit status.
int PrintDiagnose(const std::vector<DiagnoseCheck>& checks, std::ostream& out) {
  int problems = 0;
  for (const DiagnoseCheck& check : checks) {
    out << check.name << ": ";
    switch (check.level) {
      case Level::kOk: out << "ok" << (check.summary.empty() ? "" : " (" + check.summary + ")"); break;
      case Level::kNote: out << check.summary; break;
      case Level::kProblem:
        out << "PROBLEM: " << check.summary;
        ++problems;
        break;
    }
    out << "\n";
    for (const std::string& d : check.details) out << "  " << d << "\n";
  }
  if (problems == 0) {
    out << "nothing wrong found\n";
    return kCtlOk;
  }
  out << problems << (problems == 1 ? " problem" : " problems") << " found\n";
  return kCtlDiagnoseFailed;
}

int RunCtlDiagnose(const std::vector<std::string>& args, const std::string& program_folder, std::ostream& out,
                   std::ostream& err) {
  // --help anywhere among the arguments wins before the no-arguments rule is applied.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      out << "usage: rodentctl diagnose\n"
             "  checks the mice's hidraw nodes and their permissions, the udev rule, the seat session,\n"
             "  the window, the settings and data folders and databases, and the display; each check\n"
             "  says ok or what to do. Exit status 0 when nothing is wrong, "
          << kCtlDiagnoseFailed << " otherwise.\n"
             "  example: rodentctl diagnose\n";
      return kCtlOk;
    }
  }
  if (!args.empty()) {
    err << "rodentctl: diagnose takes no arguments (rodentctl diagnose --help)\n";
    return kCtlUsage;
  }
  // The startup read supplies only the product name that the folders are derived from. The device
  // read supplies the supported pairs.
  AppConfig startup;
  const std::string config_path = AppConfig::ConfigPath(program_folder);
  startup.ReadStartupConfig(config_path);
  AppConfig config;
  const bool read = config.ReadDeviceConfig(config_path, u"");
  const DiagnoseRoots roots = SystemDiagnoseRoots(program_folder, ToUtf8(startup.product_name));
  // A failed device read passes a null configuration, and the pair-based checks then report
  // problems.
  return PrintDiagnose(RunDiagnoseChecks(roots, read ? &config : nullptr), out);
}

// Handles "diagnose" before the normal command line is parsed. It returns false, leaving argv to
// ParseCtlArgs, when --version appears among the leading options or the first word that is not an
// option is not "diagnose".
bool RunDiagnoseCommandLine(int argc, const char* const* argv, int& status) {
  int i = 1;
  bool help = false;
  for (; i < argc && argv[i]; ++i) {
    const std::string w = argv[i];
    if (w.empty() || w[0] != '-') break;
    if (w == "--version") return false;
    if (w == "--help" || w == "-h") help = true;
    // "--emulate SCENARIO": the next word is a scenario unless it names a command.
    if (w == "--emulate" && i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-') {
      const std::string next = argv[i + 1];
      if (next != "diagnose" && next != "update" && next != "firmware" && !FindCtlCommand(next)) ++i;
    }
  }
  if (i >= argc || !argv[i] || std::string(argv[i]) != "diagnose") return false;
  std::vector<std::string> args;
  // A --help given before the command word is passed on, so "rodentctl --help diagnose" prints
  // diagnose's usage.
  if (help) args.push_back("--help");
  for (++i; i < argc; ++i) args.push_back(argv[i] ? argv[i] : "");
  status = RunCtlDiagnose(args, ProgramFolder(), std::cout, std::cerr);
  return true;
}

// The line for the command list in the help, with the same failure status that PrintDiagnose
// returns.
std::string CtlDiagnoseUsage() {
  return "  diagnose    check access to the mice: hidraw nodes, udev rule, seat session, window,\n"
         "              folders and databases, display (exit status " +
         std::to_string(kCtlDiagnoseFailed) + " when something is wrong)\n";
}

}  // namespace rodent
