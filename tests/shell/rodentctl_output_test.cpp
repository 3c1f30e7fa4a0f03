// rodentctl as a program: a failed write to standard output is a failure, and
// the emulated mice keep their settings from one run to the next. Every run
// has scratch XDG folders, so nothing reaches the user's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "platform/paths.h"
#include "support/temp_folder.h"

using namespace rodent;

namespace {

struct Ran {
  int status = -1;
  std::string err;
};

// The user's folders of one test: data, settings, state and the runtime folder.
class Home {
 public:
  Home() {
    for (const char* v : kVariables) mkdir(Folder(v).c_str(), 0700);
  }
  // In the child, before rodentctl starts.
  void Enter() const {
    for (const char* v : kVariables) setenv(v, Folder(v).c_str(), 1);
  }
  std::string Folder(const char* variable) const { return temp_.str() + variable + "/"; }

 private:
  static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                                               "XDG_RUNTIME_DIR"};
  test::TempFolder temp_{"rodent-ctl-home"};
};

// Runs rodentctl in `home` with standard output on `out` and standard error captured.
Ran RunRodentctl(const Home& home, const std::vector<std::string>& words, const char* out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const std::string program = ProgramFolder() + "rodentctl";
  const pid_t child = fork();
  if (child == 0) {
    home.Enter();
    const int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(pipe_fds[1], 2) < 0) _exit(126);
    close(pipe_fds[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  Ran r;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) r.err.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Rodentctl, AFullStandardOutputIsAFailure) {
  if (access((ProgramFolder() + "rodentctl").c_str(), X_OK) != 0) GTEST_SKIP() << "rodentctl is not built";
  const Home home;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--version"}, {"--help"}, {"--emulate", "list"}}) {
    const Ran ok = RunRodentctl(home, words, "/dev/null");
    EXPECT_EQ(ok.status, kCtlOk) << words.back() << ": " << ok.err;
    const Ran full = RunRodentctl(home, words, "/dev/full");
    EXPECT_EQ(full.status, kCtlWriteError) << words.back();
    EXPECT_EQ(full.err, "rodentctl: cannot write to standard output: No space left on device\n") << words.back();
  }
}

std::string ReadAll(const std::string& path) {
  std::string text;
  char buffer[4096];
  const int fd = open(path.c_str(), O_RDONLY);
  for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  if (fd >= 0) close(fd);
  return text;
}

// One emulated mouse for every run, as with a real one: what one rodentctl
// sets, the next one shows; a reset brings the factory settings back; each
// scenario file keeps mice of its own.
TEST(Rodentctl, EmulatedMiceKeepTheirSettingsBetweenRuns) {
  if (access((ProgramFolder() + "rodentctl").c_str(), X_OK) != 0) GTEST_SKIP() << "rodentctl is not built";
  const Home home;
  const std::string out = home.Folder("XDG_DATA_HOME") + "out.txt";
  auto run = [&](const std::vector<std::string>& words) {
    const Ran r = RunRodentctl(home, words, out.c_str());
    EXPECT_EQ(r.status, kCtlOk) << words.back() << ": " << r.err;
    return ReadAll(out);
  };
  const std::string scenario = home.Folder("XDG_DATA_HOME") + "swift.scenario";
  {
    const int fd = open(scenario.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "mouse RS8K cable\n", 17), 17);
    close(fd);
  }
  EXPECT_NE(run({"--emulate", "show"}).find("rate: 1000 Hz\n"), std::string::npos);
  run({"--emulate", "set", "rate", "500"});
  EXPECT_NE(run({"--emulate", "show"}).find("rate: 500 Hz\n"), std::string::npos) << ReadAll(out);
  EXPECT_NE(run({"--emulate", scenario, "show"}).find("rate: 1000 Hz\n"), std::string::npos) << "another scenario";

  const std::string state = run({"--emulate", "emulator", "path"});
  EXPECT_EQ(state, home.Folder("XDG_STATE_HOME") + "Rodent/emulator/default.state\n");
  EXPECT_EQ(run({"--emulate", "emulator", "reset"}), "the emulated mice of the default scenario are back to their factory settings\n");
  EXPECT_NE(run({"--emulate", "show"}).find("rate: 1000 Hz\n"), std::string::npos) << ReadAll(out);

  // A damaged state file is told, and the mice start fresh.
  const int fd = open(state.substr(0, state.size() - 1).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "junk", 4), 4);
  close(fd);
  const Ran r = RunRodentctl(home, {"--emulate", "show"}, out.c_str());
  EXPECT_EQ(r.status, kCtlOk) << r.err;
  EXPECT_NE(r.err.find("rodentctl: emulated mice: the state file "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("is damaged (line 1: not an emulator state file)"), std::string::npos) << r.err;
  EXPECT_NE(ReadAll(out).find("rate: 1000 Hz\n"), std::string::npos);
}

}  // namespace
