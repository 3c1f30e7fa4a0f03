#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/wait_for.h"
#include <thread>

using namespace rodent;
using rodent::test::TempFolder;

namespace {

// Collects the requests a listener hands over.
struct Inbox {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<InstanceRequest> requests;

  void Add(const InstanceRequest& r) {
    std::lock_guard lock(mutex);
    requests.push_back(r);
    cv.notify_all();
  }
  bool WaitForCount(size_t n, int ms = 5000) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return requests.size() >= n; });
  }
};

bool AcceptExitAndTexts(unsigned m) { return m == 1691 || m == 2022; }

// Runs `body` in a child process and returns its exit code.
template <class F>
int InChild(F body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(InstanceRequest, LinesParseStrictly) {
  InstanceRequest r;
  ASSERT_TRUE(ParseInstanceRequest("ACTIVATE", &r));
  EXPECT_EQ(r.kind, InstanceRequest::Kind::kActivate);
  ASSERT_TRUE(ParseInstanceRequest("MESSAGE 1691 0 610", &r));
  EXPECT_EQ(r.kind, InstanceRequest::Kind::kMessage);
  EXPECT_EQ(r.message, 1691u);
  EXPECT_EQ(r.lparam, 610);
  EXPECT_EQ(FormatInstanceRequest(r), "MESSAGE 1691 0 610");
  for (const char* bad : {"", "activate", "MESSAGE", "MESSAGE 1691 0", "MESSAGE x 0 1",
                          "MESSAGE 1691 0 610 9", "MESSAGE -1 0 0", "MESSAGE 99999999 0 0",
                          "ACTIVATE now"}) {
    EXPECT_FALSE(ParseInstanceRequest(bad, &r)) << bad;
  }
}

TEST(SingleInstance, ASecondProcessFindsTheFirstAndAsksItToComeUp) {
  TempFolder t;
  SingleInstance first(t.str(), "Rodent Center");
  ASSERT_EQ(first.Acquire(), SingleInstance::Result::kFirst);
  Inbox inbox;
  ASSERT_TRUE(first.Listen([&](const InstanceRequest& r) { inbox.Add(r); }, AcceptExitAndTexts));

  struct stat st;
  ASSERT_EQ(stat(first.socket_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  int code = InChild([&] {
    SingleInstance second(t.str(), "Rodent Center");
    if (second.Acquire() != SingleInstance::Result::kOtherRunning) return 10;
    if (!SingleInstance::Send(t.str(), "Rodent Center", {})) return 11;
    InstanceRequest exit_request{InstanceRequest::Kind::kMessage, 1691, 0, 610};
    if (!SingleInstance::Send(t.str(), "Rodent Center", exit_request)) return 12;
    // Only the two outside messages are taken.
    InstanceRequest other{InstanceRequest::Kind::kMessage, 1705, 0, 0};
    if (SingleInstance::Send(t.str(), "Rodent Center", other)) return 13;
    return 0;
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(inbox.WaitForCount(2));
  EXPECT_EQ(inbox.requests[0].kind, InstanceRequest::Kind::kActivate);
  EXPECT_EQ(inbox.requests[1].message, 1691u);
  EXPECT_EQ(inbox.requests[1].lparam, 610);
  EXPECT_EQ(inbox.requests.size(), 2u);
}

// An exit request ends the program that receives it, and with it every
// connection: the sender still hears that its request arrived (rodent --quit
// says so by its status).
TEST(SingleInstance, ARequestThatEndsTheListenerIsStillAnswered) {
  TempFolder folder;
  auto first = std::make_unique<SingleInstance>(folder.str(), "Rodent");
  ASSERT_EQ(first->Acquire(), SingleInstance::Result::kFirst);
  Inbox inbox;
  ASSERT_TRUE(first->Listen(
      [&](const InstanceRequest& r) {
        inbox.Add(r);
        // The program ends while the request is still being handed over.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      },
      AcceptExitAndTexts));
  std::atomic<bool> answered{false};
  std::thread sender([&] {
    answered = SingleInstance::Send(folder.str(), "Rodent", {InstanceRequest::Kind::kMessage, 1691, 0, 610});
  });
  ASSERT_TRUE(inbox.WaitForCount(1));
  first.reset();
  sender.join();
  EXPECT_TRUE(answered);
}

TEST(SingleInstance, ALockLeftByACrashNeverBlocks) {
  TempFolder t;
  // A first instance that dies without any cleanup (SIGKILL).
  pid_t pid = fork();
  if (pid == 0) {
    SingleInstance crashed(t.str(), "R");
    if (crashed.Acquire() != SingleInstance::Result::kFirst) _exit(1);
    crashed.Listen([](const InstanceRequest&) {}, nullptr);
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  SingleInstance next(t.str(), "R");
  EXPECT_EQ(next.Acquire(), SingleInstance::Result::kFirst);
  Inbox inbox;
  EXPECT_TRUE(next.Listen([&](const InstanceRequest& r) { inbox.Add(r); }, nullptr));  // stale socket replaced
  EXPECT_TRUE(SingleInstance::Send(t.str(), "R", {}));
  EXPECT_TRUE(inbox.WaitForCount(1));
}

TEST(SingleInstance, NobodyListeningMeansSendFails) {
  TempFolder t;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SingleInstance::Send(t.str(), "R", {}, 100));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  SingleInstance none("", "R");
  EXPECT_EQ(none.Acquire(), SingleInstance::Result::kUnavailable);
}

TEST(SingleInstance, AnotherUserIsRefusedEvenWhenItCanConnect) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempFolder t;
  chmod(t.str().c_str(), 0755);
  SingleInstance first(t.str(), "R");
  ASSERT_EQ(first.Acquire(), SingleInstance::Result::kFirst);
  Inbox inbox;
  ASSERT_TRUE(first.Listen([&](const InstanceRequest& r) { inbox.Add(r); }, nullptr));
  chmod(first.socket_path().c_str(), 0666);  // defeat the file mode; the credential check remains
  int code = InChild([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 20;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, first.socket_path().c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 21;
    const char req[] = "ACTIVATE\n";
    if (send(fd, req, sizeof req - 1, MSG_NOSIGNAL) < 0) return 0;
    char buf[8] = {};
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n > 0 ? 22 : 0;  // refused: closed without an answer
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(inbox.WaitForCount(1, 200));
}

// A runtime folder that will not do (not writable, the socket's name taken by
// a folder, a path too long for a local socket) gives way to the next one, so
// that every process of the user meets in the same place; when none will do,
// the reason names each folder.
TEST(SingleInstance, AFolderThatWillNotDoGivesWayToTheNext) {
  TempFolder t;
  const std::string fallback = t.str() + "private/";
  const std::string taken = t.str() + "taken/";
  const std::string long_folder = t.str() + std::string(110, 'a') + "/";
  for (const std::string& f : {fallback, taken + "Rodent.sock/", long_folder}) {
    ASSERT_TRUE(std::filesystem::create_directories(f)) << f;
  }
  const struct {
    std::string first, problem;
  } cases[] = {
      {"/proc/", "/proc/: cannot create /proc/Rodent.lock: No such file or directory"},
      {taken, taken + ": " + taken + "Rodent.sock is taken by a folder"},
      {long_folder, long_folder + ": the path is too long for a local socket"},
      {t.str() + "absent/", t.str() + "absent/: No such file or directory"},
      {"relative/", "relative/: not an absolute path"},
  };
  for (const auto& c : cases) {
    std::string problems = "old";
    EXPECT_EQ(SingleInstance::ChooseFolder({c.first, fallback}, "Rodent", &problems), fallback) << c.first;
    EXPECT_EQ(problems, "");
    EXPECT_EQ(SingleInstance::ChooseFolder({c.first, ""}, "Rodent", &problems), "") << c.first;
    EXPECT_EQ(problems, c.problem);
  }
  std::string problems;
  EXPECT_EQ(SingleInstance::ChooseFolder({"/proc/", taken}, "Rodent", &problems), "");
  EXPECT_EQ(problems, "/proc/: cannot create /proc/Rodent.lock: No such file or directory; " + taken + ": " + taken +
                          "Rodent.sock is taken by a folder");

  // The first process and a later one (here: --quit's request) choose alike.
  SingleInstance first(SingleInstance::ChooseFolder({"/proc/", fallback}, "Rodent"), "Rodent");
  ASSERT_EQ(first.Acquire(), SingleInstance::Result::kFirst);
  Inbox inbox;
  ASSERT_TRUE(first.Listen([&](const InstanceRequest& r) { inbox.Add(r); }, AcceptExitAndTexts));
  EXPECT_TRUE(SingleInstance::Send(SingleInstance::ChooseFolder({taken, fallback}, "Rodent"), "Rodent",
                                   InstanceRequest{InstanceRequest::Kind::kMessage, 1691, 0, 610}));
  ASSERT_TRUE(inbox.WaitForCount(1));
  EXPECT_EQ(inbox.requests[0].message, 1691u);
}

// A command handed over: every byte of every word arrives as sent (a word of
// any size within the request's limit too), the answer's texts come back
// whole (also large ones and ones with line ends and NULs), and without a
// handler, or when it declines, the sender is told no. A request beyond the
// limit is never sent.
TEST(SingleInstance, CommandsCarryTheirWordsAndAnswersWhole) {
  TempFolder t;
  SingleInstance first(t.str(), "R");
  ASSERT_EQ(first.Acquire(), SingleInstance::Result::kFirst);
  std::vector<std::string> seen;
  first.SetCommandHandler(
      [&seen](const std::vector<std::string>& words, const CommandChannel&) -> std::optional<InstanceAnswer> {
        seen = words;
        if (words[0] == "decline") return std::nullopt;
        return InstanceAnswer{7, std::string(300000, 'o') + "\n", std::string("e\0r\nr", 5)};
      });
  ASSERT_TRUE(first.Listen([](const InstanceRequest&) {}, nullptr));

  const std::vector<std::string> words = {"set", "", std::string("\0\n\xff x", 5), std::string(5000, 'w'),
                                          std::string(200000, 'b')};
  InstanceAnswer answer;
  ASSERT_EQ(SingleInstance::SendCommand(t.str(), "R", words, &answer), CommandResult::kAnswered);
  EXPECT_EQ(seen, words);
  EXPECT_EQ(answer.status, 7);
  EXPECT_EQ(answer.out, std::string(300000, 'o') + "\n");
  EXPECT_EQ(answer.err, std::string("e\0r\nr", 5));

  EXPECT_EQ(SingleInstance::SendCommand(t.str(), "R", {"decline"}, &answer), CommandResult::kRefused);
  EXPECT_EQ(SingleInstance::SendCommand(t.str(), "R", {}, &answer), CommandResult::kRefused) << "no words";
  seen.clear();
  EXPECT_EQ(SingleInstance::SendCommand(t.str(), "R", {"set", std::string(kMaxCommandBytes, 'x')}, &answer),
            CommandResult::kTooLarge);
  EXPECT_EQ(SingleInstance::SendCommand(t.str(), "R", std::vector<std::string>(kMaxCommandWords + 1, "w"), &answer),
            CommandResult::kTooLarge);
  EXPECT_TRUE(seen.empty()) << "nothing of a request too large is sent";
  // The ordinary requests still work beside them.
  EXPECT_TRUE(SingleInstance::Send(t.str(), "R", {}));

  SingleInstance other(t.str(), "Other");
  ASSERT_EQ(other.Acquire(), SingleInstance::Result::kFirst);
  ASSERT_TRUE(other.Listen([](const InstanceRequest&) {}, nullptr));
  EXPECT_EQ(SingleInstance::SendCommand(t.str(), "Other", {"set"}, &answer), CommandResult::kRefused) << "no handler";
  EXPECT_EQ(SingleInstance::SendCommand(t.str(), "Nobody", {"set"}, &answer), CommandResult::kNoInstance);
}

namespace {

// A handler that holds every command until it is let go, counting the held ones.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  int held = 0;
  bool open = false;

  std::optional<InstanceAnswer> Hold(const std::vector<std::string>& words, const CommandChannel& channel) {
    if (words[0] == "note") channel.notice("rodentctl: waiting for the mouse");
    std::unique_lock lock(mutex);
    ++held;
    cv.notify_all();
    while (!open && !channel.stopping()) cv.wait_for(lock, std::chrono::milliseconds(10));
    return InstanceAnswer{0, words[0] + "\n", ""};
  }
  bool WaitHeld(int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return held >= n; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
};

int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Senders never hold each other up: commands run side by side off the
// listener (all held at once), a sender that trickles its request or says
// nothing is cut off at the request's deadline while others are served,
// notes reach the sender before the answer, and beyond the connections the
// instance serves at once a sender is told it is busy (not refused, which
// would make rodentctl run the command itself).
TEST(SingleInstance, SlowOrManySendersHoldNobodyUp) {
  TempFolder t;
  SingleInstance first(t.str(), "R");
  ASSERT_EQ(first.Acquire(), SingleInstance::Result::kFirst);
  Gate gate;
  first.SetCommandHandler([&gate](const std::vector<std::string>& words, const CommandChannel& channel) {
    return gate.Hold(words, channel);
  });
  ASSERT_TRUE(first.Listen([](const InstanceRequest&) {}, nullptr));

  // A silent sender and one that sends a byte now and then, and never a whole request.
  const int silent = Connect(first.socket_path());
  const int trickler = Connect(first.socket_path());
  ASSERT_GE(silent, 0);
  ASSERT_GE(trickler, 0);
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    const std::string request = "COMMAND 1\n";
    for (size_t i = 0; trickling.load(); i = (i + 1) % request.size()) {
      if (send(trickler, &request[i], 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  // Meanwhile a sender whose command notes something, and others, all held at once.
  constexpr int kSenders = 4;
  std::vector<InstanceAnswer> answers(kSenders);
  std::vector<CommandResult> results(kSenders, CommandResult::kLost);
  std::vector<std::string> notes;
  std::mutex notes_mutex;
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.emplace_back([&, i] {
      results[size_t(i)] = SingleInstance::SendCommand(
          t.str(), "R", {i == 0 ? "note" : "plain"}, &answers[size_t(i)], [&](const std::string& line) {
            std::lock_guard lock(notes_mutex);
            notes.push_back(line);
          });
    });
  }
  ASSERT_TRUE(gate.WaitHeld(kSenders)) << "the commands ran one after another";
  // The note came while its command was still held.
  EXPECT_TRUE(test::WaitFor([&] {
    std::lock_guard lock(notes_mutex);
    return notes.size() == 1;
  }));
  EXPECT_EQ(notes, std::vector<std::string>{"rodentctl: waiting for the mouse"});

  // The slow senders are cut off at the deadline: the instance answers NO and closes.
  char buffer[16];
  const ssize_t got = recv(silent, buffer, sizeof buffer, 0);
  EXPECT_EQ(std::string(buffer, size_t(std::max<ssize_t>(got, 0))), "NO\n");
  trickle.join();  // its sends fail once the instance has closed the connection
  trickling.store(false);

  // Every connection the instance serves is taken: the next sender is told it is busy.
  std::vector<std::thread> more;
  std::vector<InstanceAnswer> more_answers(kMaxConnections);
  for (int i = kSenders; i < kMaxConnections; ++i) {
    more.emplace_back([&, i] { SingleInstance::SendCommand(t.str(), "R", {"plain"}, &more_answers[size_t(i)]); });
  }
  ASSERT_TRUE(gate.WaitHeld(kMaxConnections));
  InstanceAnswer busy;
  EXPECT_EQ(SingleInstance::SendCommand(t.str(), "R", {"plain"}, &busy), CommandResult::kBusy);

  gate.Open();
  for (auto& s : senders) s.join();
  for (auto& s : more) s.join();
  for (int i = 0; i < kSenders; ++i) {
    EXPECT_EQ(results[size_t(i)], CommandResult::kAnswered);
    EXPECT_EQ(answers[size_t(i)].out, i == 0 ? "note\n" : "plain\n");
  }
  close(silent);
  close(trickler);
}

// Closing the instance ends the commands it runs: they are told to stop, and
// their senders learn that the instance went away (so rodentctl does not run
// the command a second time itself).
TEST(SingleInstance, ClosingEndsTheCommandsItRuns) {
  TempFolder t;
  auto first = std::make_unique<SingleInstance>(t.str(), "R");
  ASSERT_EQ(first->Acquire(), SingleInstance::Result::kFirst);
  Gate gate;
  first->SetCommandHandler([&gate](const std::vector<std::string>& words, const CommandChannel& channel) {
    return gate.Hold(words, channel);
  });
  ASSERT_TRUE(first->Listen([](const InstanceRequest&) {}, nullptr));
  InstanceAnswer answer;
  CommandResult result = CommandResult::kAnswered;
  std::thread sender([&] { result = SingleInstance::SendCommand(t.str(), "R", {"plain"}, &answer); });
  ASSERT_TRUE(gate.WaitHeld(1));
  first.reset();
  sender.join();
  EXPECT_EQ(result, CommandResult::kLost);
}
