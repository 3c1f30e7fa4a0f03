#include "shell/app_follow.h"

#include "common/text.h"
#include "store/settings_db.h"
#include "ui/ui_loop.h"

namespace rodent {

AppFollow::AppFollow(AppSources& sources, UiLoop& loop, std::function<void(int profile)> select)
    : sources_(sources), loop_(loop), select_(std::move(select)), generation_(std::make_shared<int>(0)) {}

AppFollow::~AppFollow() { StopWatching(); }

namespace {

std::vector<ProfileRule> ReadRules(SettingsDb& db) {
  std::vector<ProfileRecord> profiles;
  db.ListProfiles(profiles);
  std::vector<ProfileRule> rules;
  for (const ProfileRecord& p : profiles) {
    ProfileRule rule;
    rule.profile = p.profile;
    for (const std::u16string& name : ParseAppColumn(p.app)) rule.programs.push_back(ToUtf8(name));
    if (!rule.programs.empty()) rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace

void AppFollow::Load(SettingsDb& db, int active) {
  follower_.Reset(active);
  UseRules(ReadRules(db));
}

void AppFollow::Reload(SettingsDb& db) {
  std::vector<ProfileRule> rules = ReadRules(db);
  if (rules == follower_.rules() && (mode_ != Mode::kOff) == !rules.empty()) return;
  UseRules(std::move(rules));
}

void AppFollow::UseRules(std::vector<ProfileRule> rules) {
  if (mode_ == Mode::kFrontWindow && !rules.empty()) {
    // The watch of the window in front goes on (a new one would load the
    // compositor's script again and miss what it is telling now): the new
    // rules judge the window in front as it was last told.
    follower_.SetRules(std::move(rules));
    follower_.FrontChanged(front_names_);
    Apply();
    return;
  }
  StopWatching();
  follower_.SetRules(std::move(rules));
  if (follower_.HasRules()) {
    StartWatching();
  } else {
    follower_.Observe({});  // no rule left: the user's own profile
    Apply();
  }
}

void AppFollow::Clear() {
  StopWatching();
  follower_.SetRules({});
}

void AppFollow::UserChose(int profile) { follower_.UserChose(profile); }

void AppFollow::SetBlocked(bool blocked) {
  follower_.SetBlocked(blocked);
  if (!blocked) Apply();
}

void AppFollow::RetryFrontWindow() {
  if (mode_ == Mode::kPrograms) FrontLost();  // the best source there is now
}

void AppFollow::StartWatching() {
  const std::weak_ptr<int> generation = generation_;
  if (sources_.WatchFront(
          [this, generation](const FrontWindow& front) {
            if (!generation.expired()) FrontChanged(front);
          },
          [this, generation] {
            if (!generation.expired()) FrontLost();
          })) {
    mode_ = Mode::kFrontWindow;
    return;
  }
  WatchPrograms();
}

void AppFollow::FrontLost() {
  if (mode_ == Mode::kOff) return;
  // The best source there is now: the one that came, else the running programs.
  StopWatching();
  StartWatching();
}

void AppFollow::WatchPrograms() {
  mode_ = Mode::kPrograms;
  PollPrograms();
  timer_ = loop_.StartTimer(kProgramPollMs, [this] { PollPrograms(); });
}

void AppFollow::StopWatching() {
  sources_.StopFront();  // also a wait for a source to come
  if (timer_ != 0) loop_.StopTimer(timer_);
  timer_ = 0;
  mode_ = Mode::kOff;
  front_names_.clear();
  generation_ = std::make_shared<int>(0);
}

void AppFollow::PollPrograms() {
  follower_.ProgramsChanged(sources_.Programs());
  Apply();
}

void AppFollow::FrontChanged(const FrontWindow& front) {
  std::vector<std::string> names;
  if (front.pid > 0) {
    if (std::optional<RunningProgram> p = sources_.Program(front.pid)) names = std::move(p->names);
  }
  // A window that does not tell its process is known by its class names.
  names.insert(names.end(), front.classes.begin(), front.classes.end());
  front_names_ = names;
  follower_.FrontChanged(names);
  Apply();
}

void AppFollow::Apply() {
  if (std::optional<int> profile = follower_.TakeSwitch()) {
    if (select_) select_(*profile);
  }
}

}  // namespace rodent
