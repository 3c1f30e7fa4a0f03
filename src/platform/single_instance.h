#pragma once
// One running copy per user and product.
//
// The first process takes an exclusive lock on "<runtime>/<product>.lock"
// (flock: the kernel drops it when the process ends, so a crash never leaves a
// lock that blocks the next start) and listens on the local socket
// "<runtime>/<product>.sock" (mode 0600). A later process finds the lock taken,
// connects to that socket, asks the first one to come to the front, and ends.
//
// Requests on the socket are single text lines, answered with "OK\n" or
// "NO\n":
//   "ACTIVATE"              bring the main window up in its normal state
//   "MESSAGE <msg> <wparam> <lparam>"   a window message for the main window
//   "COMMAND <n>"           a rodentctl command line for the window to run:
//                           n more lines, each one word in hexadecimal;
//                           answered by any number of "NOTE <hex>" lines (a
//                           line for the sender's standard error, at once),
//                           then "OK <status> <out bytes> <err bytes>" and the
//                           two texts, or "NO"
// Connections from another user are refused (the peer's credentials are
// checked), as are unknown or malformed requests. Each connection is served
// on a thread of its own, so a slow or silent sender holds nobody else up: it
// has kRequestDeadlineMs for its whole request. With kMaxConnections served at
// once, a further one is answered "BUSY".
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rodent {

struct InstanceRequest {
  enum class Kind { kActivate, kMessage };
  Kind kind = Kind::kActivate;
  unsigned message = 0;
  long long wparam = 0;
  long long lparam = 0;
};

// Parses one request line (without the line end); false when malformed.
bool ParseInstanceRequest(const std::string& line, InstanceRequest* out);
std::string FormatInstanceRequest(const InstanceRequest& request);

// What a command handed to the running instance printed and its exit status.
struct InstanceAnswer {
  int status = 0;
  std::string out;
  std::string err;
};

// What a command's handler may use while it runs.
struct CommandChannel {
  // Sends one line (no line end) to the sender's standard error at once.
  std::function<void(const std::string& line)> notice;
  // True once the instance is going away: the handler ends as soon as it can.
  std::function<bool()> stopping;
};

// How a command handed over went (SendCommand).
enum class CommandResult {
  kAnswered,    // the instance ran it: the answer is filled
  kNoInstance,  // nobody listens on the socket
  kRefused,     // the instance does not take it ("NO"): it is not for that instance
  kBusy,        // the instance serves as many senders as it takes
  kTooLarge,    // the words exceed what a request may carry; nothing was sent
  kLost,        // the instance took it but ended (or went silent) before it answered
};

inline constexpr size_t kMaxCommandWords = 65536;
inline constexpr size_t kMaxCommandBytes = 2u << 20;  // the words together, before their hexadecimal
inline constexpr int kRequestDeadlineMs = 2000;       // for the whole request, from the connection on
inline constexpr int kMaxConnections = 64;

class SingleInstance {
 public:
  // Where the lock and the socket of `name` live: the first of `folders` (each
  // with a trailing '/'; empty entries are skipped) that is a folder, whose
  // socket path is short enough for a local socket and not taken by a folder,
  // and in which the lock file can be created. Every process of the user makes
  // the same choice. Empty when none will do; `problems` then says, folder by
  // folder, what is wrong ("/run/user/1000/: Permission denied; ...").
  static std::string ChooseFolder(const std::vector<std::string>& folders, const std::string& name,
                                  std::string* problems = nullptr);

  // `runtime_folder` with a trailing '/'; `name` is the product name.
  SingleInstance(std::string runtime_folder, std::string name);
  ~SingleInstance();  // stops listening, removes the socket, releases the lock
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Result {
    kFirst,         // this process holds the lock
    kOtherRunning,  // another process of this user holds it
    kUnavailable,   // no usable runtime folder or lock file; run without the check
  };
  Result Acquire();

  // Starts a listener thread that hands every accepted request to `handler`
  // (on that thread). `accept` decides which window messages are taken; a
  // refused message is answered "NO". Only after kFirst. False, with the
  // reason in `why`, when the socket cannot be made.
  bool Listen(std::function<void(const InstanceRequest&)> handler,
              std::function<bool(unsigned message)> accept, std::string* why = nullptr);

  // Sends one request to the running instance and waits for its answer; keeps
  // trying for up to `wait_ms` while the first process is still starting.
  // True when the request was taken ("OK").
  static bool Send(const std::string& runtime_folder, const std::string& name,
                   const InstanceRequest& request, int wait_ms = 2000);

  // Before Listen: runs "COMMAND" requests, each on its connection's thread
  // (several at once). Without one (or when it returns nothing) they are
  // answered "NO".
  using CommandHandler =
      std::function<std::optional<InstanceAnswer>(const std::vector<std::string>& words, const CommandChannel& channel)>;
  void SetCommandHandler(CommandHandler handler) { command_ = std::move(handler); }

  // Hands `words` to the running instance and waits for its answer; each
  // NOTE line goes to `notice` as it comes. `wait_ms` bounds the silence
  // between two lines of the instance.
  static CommandResult SendCommand(const std::string& runtime_folder, const std::string& name,
                                   const std::vector<std::string>& words, InstanceAnswer* answer,
                                   const std::function<void(const std::string&)>& notice = {},
                                   int wait_ms = 600000);

  std::string lock_path() const;
  std::string socket_path() const;

 private:
  struct Connection;
  void ListenLoop();
  void Serve(Connection& c);
  void ServeCommand(Connection& c, const std::string& line);
  void ReapConnections(bool all);

  std::string folder_;
  std::string name_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // eventfd that ends the listener
  std::thread thread_;
  std::function<void(const InstanceRequest&)> handler_;
  std::function<bool(unsigned)> accept_;
  CommandHandler command_;
  std::mutex connections_mutex_;  // guards connections_
  std::list<std::unique_ptr<Connection>> connections_;
  std::mutex request_mutex_;  // one ACTIVATE or MESSAGE handled at a time, as before
  std::atomic<bool> stopping_{false};
};

}  // namespace rodent
