#pragma once
// Profiles that follow the application in front.
//
// A profile names the programs it belongs to in its `app` column: program
// names separated by "|" ("steam|hl2_linux|Game.exe"), empty for none. A
// program name is the file name of the program (no folder), compared exactly.
// Older versions always wrote the column empty and never read it, so a
// database with rules stays readable by them.
//
// ProfileFollower decides which profile the mouse should have: the profile of
// the program in front (or, where the desktop does not tell which window is in
// front, of the newest running program some profile names), and the profile
// the user chose when no such program is there. It is plain logic: the
// sources of programs and the switching live elsewhere.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/running_program.h"

namespace rodent {

inline constexpr char16_t kAppSeparator = u'|';
inline constexpr std::size_t kMaxAppNames = 32;
inline constexpr std::size_t kMaxAppNameLength = 255;

// The names of an `app` column; empty parts and blanks around names are dropped.
std::vector<std::u16string> ParseAppColumn(const std::u16string& column);
// The column text for `names` (which must all pass CheckProgramName).
std::u16string FormatAppColumn(const std::vector<std::u16string>& names);
// Empty when `name` can be a program name, else why not.
std::string CheckProgramName(const std::u16string& name);

// One profile and the programs (UTF-8 file names) it belongs to.
struct ProfileRule {
  int profile = 0;
  std::vector<std::string> programs;
  bool operator==(const ProfileRule&) const = default;
};

// The program that decides and its profile; an empty program means none.
struct RuleCause {
  std::string program;
  int profile = 0;
  bool operator==(const RuleCause&) const = default;
};

// The first rule (in the order given) naming one of `names`.
RuleCause MatchFront(const std::vector<ProfileRule>& rules, const std::vector<std::string>& names);
// The newest program (latest start, then highest pid) that some rule names.
RuleCause MatchRunning(const std::vector<ProfileRule>& rules, const std::vector<RunningProgram>& running);

class ProfileFollower {
 public:
  explicit ProfileFollower(int user_profile = 0) : user_(user_profile), active_(user_profile), wanted_(user_profile) {}

  // Replaces the rules; the next observation decides afresh.
  void SetRules(std::vector<ProfileRule> rules);
  const std::vector<ProfileRule>& rules() const { return rules_; }
  bool HasRules() const { return !rules_.empty(); }

  // What the sources saw. Only a change of the deciding program changes the
  // wanted profile, so a choice of the user's own holds until then.
  void FrontChanged(const std::vector<std::string>& front_names);
  void ProgramsChanged(const std::vector<RunningProgram>& running);
  void Observe(const RuleCause& cause);

  // The user chose `profile` (the profile list, rodentctl): it is active now
  // and is the profile to come back to.
  void UserChose(int profile);
  // The mouse's profile changed by other means (another model selected, a
  // new database): start over from `profile`.
  void Reset(int profile);

  // While blocked (the user is editing in the window, a macro is recorded)
  // nothing switches; the wanted profile waits.
  void SetBlocked(bool blocked) { blocked_ = blocked; }
  bool blocked() const { return blocked_; }

  // The profile to switch to now, if any; it becomes the active one.
  std::optional<int> TakeSwitch();

  int active() const { return active_; }
  int user_profile() const { return user_; }
  const RuleCause& cause() const { return cause_; }

 private:
  std::vector<ProfileRule> rules_;
  int user_ = 0;
  int active_ = 0;
  int wanted_ = 0;
  RuleCause cause_;
  bool decided_ = false;  // false until the first observation after SetRules/Reset
  bool blocked_ = false;
};

}  // namespace rodent
