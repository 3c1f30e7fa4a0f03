/*
 * Splits and checks the `app` column of profiles, matches rules against programs, and keeps the
 * state that decides which profile the mouse should have. FrontChanged and ProgramsChanged reduce
 * what a source saw to one RuleCause, through MatchFront or MatchRunning, and pass it to Observe.
 * Observe sets the wanted profile. TakeSwitch hands that profile out once and makes it active.
 * UserChose and Reset move the user, active and wanted profiles together.
 */
#include "store/app_rules.h"

#include <algorithm>

#include "common/text.h"

namespace rodent {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool Names(const std::vector<std::string>& names, const std::string& program) {
  return std::find(names.begin(), names.end(), program) != names.end();
}

}  // namespace

std::vector<std::u16string> ParseAppColumn(const std::u16string& column) {
  std::vector<std::u16string> names;
  std::size_t start = 0;
  // The loop runs once past the last separator so that the final part is read. An empty column
  // gives one empty part, which is dropped. Parts that are blank, fail CheckProgramName, repeat an
  // earlier name or come after the 32nd name are left out.
  while (start <= column.size()) {
    std::size_t end = column.find(kAppSeparator, start);
    if (end == std::u16string::npos) end = column.size();
    std::u16string name = Trim(column.substr(start, end - start));
    if (!name.empty() && CheckProgramName(name).empty() &&
        std::find(names.begin(), names.end(), name) == names.end() && names.size() < kMaxAppNames) {
      names.push_back(std::move(name));
    }
    start = end + 1;
  }
  return names;
}

std::u16string FormatAppColumn(const std::vector<std::u16string>& names) {
  std::u16string column;
  for (const std::u16string& name : names) {
    if (!column.empty()) column += kAppSeparator;
    column += name;
  }
  return column;
}

std::string CheckProgramName(const std::u16string& name) {
  if (name.empty()) return "the program name is empty";
  if (name.size() > kMaxAppNameLength) return "the program name is longer than 255 characters";
  if (Trim(name) != name) return "the program name begins or ends with a blank";
  for (char16_t c : name) {
    if (c == kAppSeparator) return "the program name holds \"|\"";
    if (c == u'/') return "give the program's file name without its folder";
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return "the program name holds control characters";
  }
  if (ToUtf8(name).empty()) return "the program name is not text";
  return {};
}

RuleCause MatchFront(const std::vector<ProfileRule>& rules, const std::vector<std::string>& names) {
  for (const ProfileRule& rule : rules) {
    for (const std::string& program : rule.programs) {
      if (Names(names, program)) return {program, rule.profile};
    }
  }
  return {};
}

RuleCause MatchRunning(const std::vector<ProfileRule>& rules, const std::vector<RunningProgram>& running) {
  const RunningProgram* newest = nullptr;
  RuleCause best;
  for (const RunningProgram& p : running) {
    const RuleCause c = MatchFront(rules, p.names);
    if (c.program.empty()) continue;
    // The latest start wins, and on equal starts the higher pid wins, so the order of `running`
    // does not matter. Within one program, the order of the rules decides through MatchFront.
    if (newest == nullptr || p.start > newest->start || (p.start == newest->start && p.pid > newest->pid)) {
      newest = &p;
      best = c;
    }
  }
  return best;
}

void ProfileFollower::SetRules(std::vector<ProfileRule> rules) {
  rules_ = std::move(rules);
  decided_ = false;
}

void ProfileFollower::FrontChanged(const std::vector<std::string>& front_names) {
  Observe(MatchFront(rules_, front_names));
}

void ProfileFollower::ProgramsChanged(const std::vector<RunningProgram>& running) {
  Observe(MatchRunning(rules_, running));
}

void ProfileFollower::Observe(const RuleCause& cause) {
  // Seeing the same cause again changes nothing, so a profile the user chose while that program
  // decided stays wanted. Example: steam gives profile 3 and steam is in front, then the user
  // picks 2; the next steam observation keeps 2, and when steam leaves, user_ (2) is wanted.
  if (decided_ && cause == cause_) return;
  decided_ = true;
  cause_ = cause;
  wanted_ = cause.program.empty() ? user_ : cause.profile;
}

void ProfileFollower::UserChose(int profile) {
  user_ = profile;
  active_ = profile;
  wanted_ = profile;
}

void ProfileFollower::Reset(int profile) {
  UserChose(profile);
  cause_ = {};
  decided_ = false;
}

std::optional<int> ProfileFollower::TakeSwitch() {
  // Nothing is taken while blocked, when the wanted profile is already active, or when it is not
  // positive. wanted_ is kept, so the switch comes on the first call after unblocking.
  if (blocked_ || wanted_ == active_ || wanted_ <= 0) return std::nullopt;
  active_ = wanted_;
  return active_;
}

}  // namespace rodent
