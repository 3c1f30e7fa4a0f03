#pragma once
// Downloader: the HTTP helper of the update checks and downloads, on libcurl.
//
// Result codes (what the callers test):
//    1  success: a 2xx answer, the whole body received within its bound
//    0  no session: libcurl could not be set up
//   -1  the address was refused (not http/https), could not be opened, answered
//       with an error status, stalled past a time-out, or sent a body larger
//       than allowed
//   -2  cancelled: the continue flag was cleared during the transfer
//
// Cancel() may be called from any thread; a running transfer notices it within
// one poll interval (50 ms) and the request returns -2. The flag stays cleared
// until Reset(), so a cancel that arrives just before a request starts is not
// lost; whoever starts a new user-requested operation calls Reset() first.
#include <atomic>
#include <cstddef>
#include <string>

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

  void Cancel() { continue_.store(false); }
  void Reset() { continue_.store(true); }
  bool Cancelled() const { return !continue_.load(); }

  // Why the last request failed, in one line ("" after a success).
  const std::string& last_error() const { return last_error_; }
  // The HTTP status of the last answer (0 when none arrived).
  long last_status() const { return last_status_; }

 private:
  struct Transfer;
  int Run(const std::string& address, Transfer& t);

  HttpTimeouts timeouts_;
  std::atomic<bool> continue_{true};
  std::string last_error_;
  long last_status_ = 0;
};

// True for "http://..." and "https://..." (scheme in any letter case) with a
// host part.
bool IsHttpAddress(const std::string& address);

}  // namespace rodent
