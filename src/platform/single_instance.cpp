/*
 * Lets one process of a program per user be the first and lets later ones talk to it. Acquire
 * takes a non-blocking flock on a lock file in the runtime folder. The holder calls Listen, which
 * binds a Unix socket next to the lock file and runs ListenLoop on a thread that accepts
 * connections and serves each on its own thread through Serve. Other processes use Send for
 * one-line ACTIVATE or MESSAGE requests answered "OK" or "NO", or SendCommand for hex-encoded
 * words answered by NOTE lines and an "OK status outsize errsize" header followed by the raw
 * texts. Both ends check the peer's user id with SO_PEERCRED, and the destructor wakes the loop
 * through an eventfd, cuts off and joins every connection, then removes the socket and releases
 * the lock.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "platform/paths.h"

namespace rodent {
namespace {

constexpr size_t kMaxLine = 128;
constexpr int kIoTimeoutMs = 1000;
constexpr size_t kMaxAnswerText = 16u << 20;     // each of the two texts

// The socket's file name must fit sockaddr_un; a long product name is replaced
// by a hash of it.
std::string BaseName(const std::string& folder, const std::string& name) {
  std::string base = PathComponent(name);
  sockaddr_un addr;
  // 5 is the length of the ".sock" and ".lock" suffixes, and ">=" leaves room for the terminating
  // NUL. The name is appended to the folder as it is, so the folder supplies any separating '/'.
  if (folder.size() + base.size() + 5 >= sizeof addr.sun_path) {
    std::ostringstream s;
    s << "rodent-" << std::hex << std::hash<std::string>{}(name);
    base = s.str();
  }
  return base;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path must fit together with its NUL, which the copy below includes.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits until `fd` has something to read; false when `deadline` passes first
// or the wait fails.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // The time left is worked out again on every pass, so restarts after EINTR never stretch the
    // deadline. Less than one whole millisecond left counts as expired.
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

// Lines from a socket, read in blocks, all before one deadline: a sender
// that trickles its bytes gets no more time than one that sends at once.
class LineReader {
 public:
  LineReader(int fd, std::chrono::steady_clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
  void set_deadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

  // One line without its '\n'; false on time-out, error, end, or a line longer than `max`.
  bool Line(std::string* line, size_t max) {
    line->clear();
    for (;;) {
      // scanned_ makes the search start where the previous one stopped, so bytes without a line
      // end are not scanned again after each Fill.
      const size_t end = buffer_.find('\n', scanned_);
      if (end != std::string::npos) {
        // end equals the length of the line, so a line of exactly max bytes is accepted.
        if (end > max) return false;
        line->assign(buffer_, 0, end);
        // Bytes after the line stay buffered for the next Line or Bytes call. One recv can carry a
        // header line and part of the answer behind it.
        buffer_.erase(0, end + 1);
        scanned_ = 0;
        return true;
      }
      scanned_ = buffer_.size();
      // Without a line end, more than max buffered bytes already rule out a line within the limit,
      // so reading stops.
      if (buffer_.size() > max) return false;
      if (!Fill()) return false;
    }
  }
  // Exactly `size` bytes.
  bool Bytes(size_t size, std::string* out) {
    // Bytes left in the buffer by earlier Line calls are used first.
    while (buffer_.size() < size) {
      if (!Fill()) return false;
    }
    out->assign(buffer_, 0, size);
    buffer_.erase(0, size);
    scanned_ = 0;
    return true;
  }

 private:
  bool Fill() {
    if (!WaitReadable(fd_, deadline_)) return false;
    char block[65536];
    for (;;) {
      const ssize_t n = recv(fd_, block, sizeof block, 0);
      if (n < 0 && errno == EINTR) continue;
      // A closed peer (0) and any error other than EINTR both end the reading.
      if (n <= 0) return false;
      buffer_.append(block, static_cast<size_t>(n));
      return true;
    }
  }

  int fd_;
  std::chrono::steady_clock::time_point deadline_;
  std::string buffer_;
  size_t scanned_ = 0;  // no line end before this
};

std::chrono::steady_clock::time_point After(int ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

// Reads one line (without '\n'); false on time-out, error, or a line too long.
bool ReadLine(int fd, std::string* line, size_t max = kMaxLine, int timeout_ms = kIoTimeoutMs) {
  line->clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (!WaitReadable(fd, deadline)) return false;
    char c;
    // Reading one byte at a time leaves everything after the '\n' unread in the socket.
    ssize_t n = recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    // Exactly max characters are allowed; one more fails.
    if (line->size() >= max) return false;
    *line += c;
  }
}

std::string Hex(const std::string& word) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : word) {
    // Each byte becomes two lowercase digits, high half first, so "A" (0x41) becomes "41".
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

bool Unhex(const std::string& hex, std::string* word) {
  if (hex.size() % 2) return false;
  word->clear();
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only lowercase digits are accepted, matching Hex, so "4F" is refused.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = value(hex[i]), lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    word->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the process.
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ParseNumber(const std::string& s, long long* out) {
  if (s.empty() || s.size() > 20) return false;
  size_t i = (s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Stopping once the magnitude passes 2^40 keeps the sum far from overflow: "1099511627776"
    // (2^40) is accepted and "1099511627777" is not. A lone "-" is refused and "-0" gives 0.
    if (v > (1LL << 40)) return false;
  }
  *out = s[0] == '-' ? -v : v;
  return true;
}

}  // namespace

bool ParseInstanceRequest(const std::string& line, InstanceRequest* out) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  InstanceRequest r;
  // Words are split on whitespace. "MESSAGE 5 1 -2" gives a message of 5, a wparam of 1 and an
  // lparam of -2.
  if (word == "ACTIVATE") {
    r.kind = InstanceRequest::Kind::kActivate;
  } else if (word == "MESSAGE") {
    std::string m, w, l;
    long long msg = 0;
    if (!(in >> m >> w >> l) || !ParseNumber(m, &msg) || msg < 0 || msg > 0xFFFF ||
        !ParseNumber(w, &r.wparam) || !ParseNumber(l, &r.lparam)) {
      return false;
    }
    r.kind = InstanceRequest::Kind::kMessage;
    r.message = static_cast<unsigned>(msg);
  } else {
    return false;
  }
  std::string extra;
  // Any word after the expected ones makes the whole line invalid.
  if (in >> extra) return false;
  *out = r;
  return true;
}

std::string FormatInstanceRequest(const InstanceRequest& r) {
  if (r.kind == InstanceRequest::Kind::kActivate) return "ACTIVATE";
  // Values beyond plus or minus 2^40 produce text that ParseInstanceRequest refuses.
  return "MESSAGE " + std::to_string(r.message) + " " + std::to_string(r.wparam) + " " +
         std::to_string(r.lparam);
}

std::string SingleInstance::ChooseFolder(const std::vector<std::string>& folders, const std::string& name,
                                         std::string* problems) {
  std::string found;
  std::string wrong;
  auto note = [&wrong](const std::string& folder, const std::string& what) {
    if (!wrong.empty()) wrong += "; ";
    wrong += folder + ": " + what;
  };
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    struct stat st;
    if (folder[0] != '/') {
      note(folder, "not an absolute path");
      continue;
    }
    if (stat(folder.c_str(), &st) != 0) {
      note(folder, std::strerror(errno));
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      note(folder, "not a folder");
      continue;
    }
    const std::string base = folder + BaseName(folder, name);
    sockaddr_un addr;
    if (!FillAddress(base + ".sock", &addr)) {
      note(folder, "the path is too long for a local socket");
      continue;
    }
    bool taken = false;
    for (const std::string& path : {base + ".sock", base + ".lock"}) {
      if (!taken && lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode) && !S_ISREG(st.st_mode)) {
        note(folder, path + " is taken by " + (S_ISDIR(st.st_mode) ? "a folder" : "something that is no file"));
        taken = true;
      }
    }
    if (taken) continue;
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
      note(folder, std::strerror(errno));
      continue;
    }
    // O_NOFOLLOW refuses a symbolic link at the lock path. The file is kept for Acquire, and the
    // descriptor is only a test.
    const int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
      note(folder, "cannot create " + base + ".lock: " + std::strerror(errno));
      continue;
    }
    close(fd);
    found = folder;
    break;
  }
  // "no runtime folder" is reported when every entry was empty, so no reason was noted.
  if (problems) *problems = found.empty() ? (wrong.empty() ? std::string("no runtime folder") : wrong) : "";
  return found;
}

SingleInstance::SingleInstance(std::string runtime_folder, std::string name)
    : folder_(std::move(runtime_folder)), name_(std::move(name)) {}

// One accepted connection, served on its own thread.
struct SingleInstance::Connection {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
  // The thread is joined before the descriptor is closed, so a running Serve never works on a
  // closed or reused descriptor number.
  ~Connection() {
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
  }
};

SingleInstance::~SingleInstance() {
  // stopping_ is set first so a running command sees channel.stopping return true while the rest
  // is torn down.
  stopping_.store(true);
  if (thread_.joinable()) {
    uint64_t one = 1;
    // Making the eventfd readable wakes ListenLoop's poll, which then returns.
    ssize_t ignored = write(wake_fd_, &one, sizeof one);
    (void)ignored;
    thread_.join();
  }
  // With the loop joined no connection can be added. Reaping all of them shuts down their sockets
  // so blocked Serve threads return, then joins them.
  ReapConnections(true);
  if (wake_fd_ >= 0) close(wake_fd_);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    // The socket file is removed only when this object created it, which leaves another instance's
    // socket in place.
    unlink(socket_path().c_str());
  }
  if (lock_fd_ >= 0) close(lock_fd_);  // releases the lock
}

std::string SingleInstance::lock_path() const { return folder_ + BaseName(folder_, name_) + ".lock"; }
std::string SingleInstance::socket_path() const { return folder_ + BaseName(folder_, name_) + ".sock"; }

SingleInstance::Result SingleInstance::Acquire() {
  if (folder_.empty()) return Result::kUnavailable;
  // The lock stays held until lock_fd_ is closed in the destructor. O_NOFOLLOW refuses a symbolic
  // link in its place.
  int fd = open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Result::kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    // EWOULDBLOCK means another process holds the lock. Every other failure leaves the question
    // open.
    return err == EWOULDBLOCK ? Result::kOtherRunning : Result::kUnavailable;
  }
  lock_fd_ = fd;
  return Result::kFirst;
}

bool SingleInstance::Listen(std::function<void(const InstanceRequest&)> handler,
                            std::function<bool(unsigned)> accept, std::string* why) {
  // Listening requires a successful Acquire and is done at most once.
  if (lock_fd_ < 0 || thread_.joinable()) return false;
  sockaddr_un addr;
  const std::string path = socket_path();
  auto fail = [&](const std::string& what) {
    if (why) *why = "cannot listen on " + path + ": " + what;
    return false;
  };
  if (!FillAddress(path, &addr)) return fail("the path is too long for a local socket");
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::strerror(errno));
  // We hold the lock, so a socket file left by a crashed process is stale.
  unlink(path.c_str());
  // The umask narrows the socket to owner read and write at bind time, and chmod sets the same
  // again afterwards.
  const mode_t old_mask = umask(0177);  // the socket is created 0600
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old_mask);
  if (rc != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    const int err = errno;
    close(fd);
    return fail(std::strerror(err));
  }
  // On failure the socket file just bound is removed too, because listen_fd_ is not yet set and
  // the destructor would not unlink it.
  wake_fd_ = eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    const int err = errno;
    close(fd);
    unlink(path.c_str());
    return fail(std::strerror(err));
  }
  listen_fd_ = fd;
  handler_ = std::move(handler);
  accept_ = std::move(accept);
  // The thread starts only after handler_ and accept_ are stored, so ListenLoop and Serve always
  // see them set.
  thread_ = std::thread([this] { ListenLoop(); });
  return true;
}

void SingleInstance::ListenLoop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // A poll error or a wake-up through wake_fd_ ends the loop.
    if (r < 0 || (p[1].revents & POLLIN)) return;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Finished connections are reaped before counting, so the limit counts only connections still
    // being served.
    ReapConnections(false);
    std::lock_guard lock(connections_mutex_);
    if (connections_.size() >= static_cast<size_t>(kMaxConnections)) {
      // Over kMaxConnections the client gets "BUSY" before its request is read.
      SendAll(fd, "BUSY\n");
      close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    // The reference is taken before the move. The Connection stays at the same address inside its
    // unique_ptr, and its destructor joins this thread before freeing it.
    Connection& served = *c;
    connections_.push_back(std::move(c));
    served.thread = std::thread([this, &served] {
      Serve(served);
      // Shutting down tells the client that the answer is complete. The descriptor itself is
      // closed later, when the Connection is destroyed.
      shutdown(served.fd, SHUT_RDWR);
      served.done.store(true);
    });
  }
}

void SingleInstance::ReapConnections(bool all) {
  std::list<std::unique_ptr<Connection>> ended;
  {
    std::lock_guard lock(connections_mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      // Normally only connections whose thread has set done are removed. With all set, every one
      // is taken.
      if (all || (*it)->done.load()) {
        // A sender that still writes or waits is cut off: its thread ends.
        if (all) shutdown((*it)->fd, SHUT_RDWR);
        ended.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Destroying the Connections joins their threads. Moving them out first lets the joins happen
  // without holding connections_mutex_.
  ended.clear();  // joins, outside the lock
}

void SingleInstance::Serve(Connection& c) {
  const int fd = c.fd;
  ucred cred{};
  socklen_t len = sizeof cred;
  // The connection is then closed with no answer at all.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    return;  // another user: no answer at all
  }
  std::string line;
  InstanceRequest request;
  // A single deadline, kRequestDeadlineMs from now, covers the whole request, word lines included.
  LineReader reader(fd, After(kRequestDeadlineMs));
  if (!reader.Line(&line, kMaxLine)) {
    SendAll(fd, "NO\n");
    return;
  }
  if (line.rfind("COMMAND ", 0) == 0) {
    std::vector<std::string> words;
    long long count = 0;
    bool ok = command_ && ParseNumber(line.substr(8), &count) && count >= 1 &&
              count <= static_cast<long long>(kMaxCommandWords);
    // left is the budget of hex characters over all word lines, two per byte, and it shrinks by
    // each accepted line. With a budget of 10, a first line "676f" leaves 6 for the rest.
    size_t left = kMaxCommandBytes * 2;
    for (long long i = 0; ok && i < count; ++i) {
      std::string hex, word;
      ok = reader.Line(&hex, left) && Unhex(hex, &word);
      left -= ok ? hex.size() : 0;
      words.push_back(std::move(word));
    }
    if (!ok) {
      SendAll(fd, "NO\n");
      return;
    }
    // send_mutex keeps NOTE lines sent through channel.notice from interleaving with each other
    // and with the final answer. The answer holds it until Serve returns.
    std::mutex send_mutex;
    CommandChannel channel;
    channel.notice = [fd, &send_mutex](const std::string& note) {
      std::lock_guard lock(send_mutex);
      SendAll(fd, "NOTE " + Hex(note) + "\n");
    };
    channel.stopping = [this] { return stopping_.load(); };
    const std::optional<InstanceAnswer> answer = command_(words, channel);
    std::lock_guard lock(send_mutex);
    if (!answer) {
      SendAll(fd, "NO\n");
      return;
    }
    // The texts are cut to kMaxAnswerText so the sizes in the header match the bytes that follow.
    const std::string out = answer->out.substr(0, kMaxAnswerText);
    const std::string err = answer->err.substr(0, kMaxAnswerText);
    // The header is followed by out and then err with no separator, for example "OK 0 5 0\nhello".
    // The client splits them by the sizes.
    SendAll(fd, "OK " + std::to_string(answer->status) + " " + std::to_string(out.size()) + " " +
                    std::to_string(err.size()) + "\n" + out + err);
    return;
  }
  if (!ParseInstanceRequest(line, &request) ||
      (request.kind == InstanceRequest::Kind::kMessage && accept_ && !accept_(request.message))) {
    SendAll(fd, "NO\n");
    return;
  }
  // The answer goes first: the request may end this program (an exit
  // request), whose end cuts off every connection.
  SendAll(fd, "OK\n");
  // request_mutex_ makes handler_ run for one request at a time, even though each connection has
  // its own thread.
  std::lock_guard lock(request_mutex_);
  if (handler_) handler_(request);
}

CommandResult SingleInstance::SendCommand(const std::string& runtime_folder, const std::string& name,
                                          const std::vector<std::string>& words, InstanceAnswer* answer,
                                          const std::function<void(const std::string&)>& notice, int wait_ms) {
  // The limits are checked here so a request the instance would refuse is never sent.
  if (words.empty()) return CommandResult::kRefused;
  size_t bytes = 0;
  for (const std::string& w : words) bytes += w.size();
  if (words.size() > kMaxCommandWords || bytes > kMaxCommandBytes) return CommandResult::kTooLarge;
  if (runtime_folder.empty()) return CommandResult::kNoInstance;
  sockaddr_un addr;
  if (!FillAddress(runtime_folder + BaseName(runtime_folder, name) + ".sock", &addr)) return CommandResult::kNoInstance;
  // Each word goes on its own line as hex, so words {"go"} become "COMMAND 1\n676f\n".
  std::string request = "COMMAND " + std::to_string(words.size()) + "\n";
  request.reserve(bytes * 2 + words.size() + request.size());
  for (const std::string& w : words) request += Hex(w) + "\n";
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return CommandResult::kNoInstance;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    close(fd);
    return CommandResult::kNoInstance;
  }
  // The instance may answer BUSY before it reads a byte: a failed send is told apart by that answer.
  const bool sent = SendAll(fd, request);
  LineReader reader(fd, After(wait_ms));
  std::string line;
  for (;;) {
    // The line limit leaves room for a NOTE line carrying a long hex text.
    if (!reader.Line(&line, kMaxLine + kMaxAnswerText)) {
      close(fd);
      // Without a sent request, an unanswered connection counts as no instance at all.
      return sent ? CommandResult::kLost : CommandResult::kNoInstance;
    }
    if (line.rfind("NOTE ", 0) != 0) break;
    std::string note;
    if (notice && Unhex(line.substr(5), &note)) notice(note);
    // Each NOTE restarts the wait, so a command that keeps reporting can run well past wait_ms in
    // all.
    reader.set_deadline(After(wait_ms));
  }
  if (line == "BUSY" || line == "NO") {
    close(fd);
    return line == "BUSY" ? CommandResult::kBusy : CommandResult::kRefused;
  }
  std::istringstream in(line);
  std::string word, status, out_size, err_size;
  long long code = 0, out_bytes = 0, err_bytes = 0;
  // Every check must pass, including a header that begins with "OK" and sizes within
  // kMaxAnswerText. A failed send also fails here.
  bool ok = sent && (in >> word >> status >> out_size >> err_size) && word == "OK" && ParseNumber(status, &code) &&
            ParseNumber(out_size, &out_bytes) && ParseNumber(err_size, &err_bytes) && out_bytes >= 0 &&
            err_bytes >= 0 && out_bytes <= static_cast<long long>(kMaxAnswerText) &&
            err_bytes <= static_cast<long long>(kMaxAnswerText);
  InstanceAnswer a;
  a.status = static_cast<int>(code);
  // Once the header has arrived, the texts get ten times kIoTimeoutMs whatever wait_ms was.
  reader.set_deadline(After(kIoTimeoutMs * 10));
  ok = ok && reader.Bytes(static_cast<size_t>(out_bytes), &a.out) && reader.Bytes(static_cast<size_t>(err_bytes), &a.err);
  close(fd);
  // A bad header or texts shorter than announced count as a lost answer.
  if (!ok) return CommandResult::kLost;
  if (answer) *answer = std::move(a);
  return CommandResult::kAnswered;
}

bool SingleInstance::Send(const std::string& runtime_folder, const std::string& name,
                          const InstanceRequest& request, int wait_ms) {
  if (runtime_folder.empty()) return false;
  sockaddr_un addr;
  if (!FillAddress(runtime_folder + BaseName(runtime_folder, name) + ".sock", &addr)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  // Connecting is retried every 20 ms until wait_ms has passed.
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // The listener must belong to this user too.
      ucred cred{};
      socklen_t len = sizeof cred;
      bool ok = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid() &&
                SendAll(fd, FormatInstanceRequest(request) + "\n");
      std::string answer;
      // Only an "OK" line within kIoTimeoutMs counts as delivered. "NO", a time-out or a closed
      // connection return false.
      ok = ok && ReadLine(fd, &answer) && answer == "OK";
      close(fd);
      return ok;
    }
    close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(20 * 1000);  // the first process may still be setting up its socket
  }
}

}  // namespace rodent
