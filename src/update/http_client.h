#pragma once
// Downloader: the HTTP helper of the update checks and downloads, on libcurl.
//
// Result codes (what the callers test):
//    1  success: a 2xx answer, the whole body received within its bound
//    0  no session: libcurl could not be set up
//   -1  the address was refused (not http/https, or plain http where it is not
//       allowed), could not be opened, answered with an error status, stalled
//       past a time-out, or sent a body larger than allowed
//   -2  cancelled: the continue flag was cleared during the transfer
//
// Addresses: https always, with the certificate verified by libcurl's own
// rules (never turned off). Plain http only to the loopback interface (a test
// service, a local mirror: the host is 127.x.x.x, [::1] or localhost, and the
// connection really goes to a loopback address) or to a host the user's update
// configuration names for it (SetPlainHttpHosts). Each redirect is held to the
// same rules, and once a request has gone over https no redirect takes it
// back to http.
//
// Cancel() may be called from any thread; a running transfer notices it within
// one poll interval (50 ms) and the request returns -2. The flag stays cleared
// until Reset(), so a cancel that arrives just before a request starts is not
// lost; whoever starts a new user-requested operation calls Reset() first.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace rodent {

inline constexpr int kHttpOk = 1;
inline constexpr int kHttpNoSession = 0;
inline constexpr int kHttpFailed = -1;
inline constexpr int kHttpCancelled = -2;

// Bounds of the documents and packages of the update service.
inline constexpr size_t kVersionDocumentMax = 64;
inline constexpr size_t kPackageMax = 8 * 1024 * 1024;

// Receives download progress: 0 at the start, 2 once the transfer is set up,
// 8 when the server answered, 10 when the body starts, then 10..99 as the body
// arrives (by the announced length), 100 only when the file is complete. A
// value is passed only when it differs from the last one.
class DownloadProgress {
 public:
  virtual ~DownloadProgress() = default;
  virtual void OnDownloadProgress(int percent) = 0;
};

struct HttpTimeouts {
  long connect_ms = 10000;   // to establish the connection
  long total_ms = 120000;    // the whole request
  long stall_ms = 15000;     // no byte received for this long
  long max_redirects = 3;
};

class Downloader {
 public:
  explicit Downloader(HttpTimeouts timeouts = {}) : timeouts_(timeouts) {}

  // The body of a short text document, at most `max_bytes` bytes.
  int TextRequest(const std::string& address, std::string& body, size_t max_bytes = kVersionDocumentMax);
  // Downloads into `target`. The body goes to `target`.part first and is
  // renamed to `target` only when complete; on any failure neither file is
  // left. `progress` may be null.
  int FileRequest(const std::string& address, const std::string& target, DownloadProgress* progress,
                  size_t max_bytes = kPackageMax);

  // Hosts (names or addresses, without port) that may be reached over plain http.
  void SetPlainHttpHosts(std::vector<std::string> hosts) { plain_http_hosts_ = std::move(hosts); }
  // A file of certificate authorities instead of the system's (a test service
  // with its own certificate); certificates are still verified.
  void SetCaFile(std::string path) { ca_file_ = std::move(path); }

  void Cancel() { continue_.store(false); }
  void Reset() { continue_.store(true); }
  bool Cancelled() const { return !continue_.load(); }

  // Why the last request failed, in one line ("" after a success).
  const std::string& last_error() const { return last_error_; }
  // The HTTP status of the last answer (0 when none arrived).
  long last_status() const { return last_status_; }
  // The last request failed because the body was larger than allowed.
  bool last_too_large() const { return last_too_large_; }

 private:
  struct Transfer;
  int Run(const std::string& address, Transfer& t);

  HttpTimeouts timeouts_;
  std::vector<std::string> plain_http_hosts_;
  std::string ca_file_;
  std::atomic<bool> continue_{true};
  std::string last_error_;
  long last_status_ = 0;
  bool last_too_large_ = false;
};

// True for "http://..." and "https://..." (scheme in any letter case) with a
// host part.
bool IsHttpAddress(const std::string& address);

// The host of an http or https address, in lower case, without brackets,
// user part or port ("" when there is none).
std::string AddressHost(const std::string& address);
// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const std::string& host);
// Why plain http to `address` is refused, or "" when the address is https,
// goes to a loopback host, or to one of `plain_http_hosts`.
std::string PlainHttpRefusal(const std::string& address, const std::vector<std::string>& plain_http_hosts);

}  // namespace rodent
