// rodentctl as a program: a failed write to standard output is a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "platform/paths.h"

using namespace rodent;

namespace {

struct Ran {
  int status = -1;
  std::string err;
};

// Runs rodentctl with standard output on `out` and standard error captured.
Ran RunRodentctl(const std::vector<std::string>& words, const char* out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const std::string program = ProgramFolder() + "rodentctl";
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(out, O_WRONLY);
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
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--version"}, {"--help"}, {"--emulate", "list"}}) {
    const Ran ok = RunRodentctl(words, "/dev/null");
    EXPECT_EQ(ok.status, kCtlOk) << words.back() << ": " << ok.err;
    const Ran full = RunRodentctl(words, "/dev/full");
    EXPECT_EQ(full.status, kCtlWriteError) << words.back();
    EXPECT_EQ(full.err, "rodentctl: cannot write to standard output: No space left on device\n") << words.back();
  }
}

}  // namespace
