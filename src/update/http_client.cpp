/*
 * Downloads over HTTP and HTTPS through libcurl, loaded at run time, and holds every hop to
 * address rules: plain http only to loopback or listed hosts, and never back from https to http.
 * Downloader::Run checks the address, sets up one easy handle inside a multi handle, and polls in
 * 50 ms steps so Cancelled() is seen while the server is silent. Transfer holds one request's
 * state. The libcurl callbacks (header, body, progress, socket opening, pre-request) fill it, and
 * Run turns it into a kHttp result and last_error_. TextRequest collects into a string;
 * FileRequest writes "<target>.part", created exclusively, and renames it on success.
 */
#include "update/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>


namespace rodent {

namespace {

// The agent string the update service has always seen.
constexpr char kUserAgent[] = "IIC2.0/PC 5.5.0000";
// The longest a cancel waits to be noticed while no data arrives.
constexpr int kPollMs = 50;

// libcurl, and the TLS, Kerberos, LDAP and SSH libraries it brings, are
// loaded at the first transfer rather than with the program: the window does
// not wait for them at start.
struct CurlLibrary {
  // Each pointer's type is taken from the libcurl header's declaration, so a call with wrong
  // arguments fails to compile.
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;

  // Every function found, or false (the library is then left loaded, unused).
  bool Load() {
    // RTLD_NOW resolves everything at load time, and RTLD_LOCAL keeps libcurl's symbols out of the
    // global namespace.
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    bool all = true;
    auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      // Every lookup runs even after one fails; all stays true only if all 15 functions were
      // found.
      all = all && fn;
    };
    find(global_init, "curl_global_init");
    find(easy_init, "curl_easy_init");
    find(easy_cleanup, "curl_easy_cleanup");
    find(easy_setopt, "curl_easy_setopt");
    find(easy_getinfo, "curl_easy_getinfo");
    find(easy_strerror, "curl_easy_strerror");
    find(slist_append, "curl_slist_append");
    find(slist_free_all, "curl_slist_free_all");
    find(multi_init, "curl_multi_init");
    find(multi_cleanup, "curl_multi_cleanup");
    find(multi_add_handle, "curl_multi_add_handle");
    find(multi_remove_handle, "curl_multi_remove_handle");
    find(multi_perform, "curl_multi_perform");
    find(multi_poll, "curl_multi_poll");
    find(multi_info_read, "curl_multi_info_read");
    return all;
  }
};

// Filled once by CurlReady; every libcurl call in this file goes through it.
CurlLibrary g_curl;

bool CurlReady() {
  static std::once_flag once;
  static bool ready = false;
  // Loading and global setup run once even if first calls race; a failure is remembered and never
  // retried.
  std::call_once(once, [] { ready = g_curl.Load() && g_curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsHttps(const std::string& address) { return StartsWithNoCase(address, "https://"); }

// Where the host part of an http or https address starts; 0 for any other address.
size_t HostStart(const std::string& address) {
  if (StartsWithNoCase(address, "http://")) return 7;
  return IsHttps(address) ? 8 : 0;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A numeric IPv4 or IPv6 text of the loopback interface.
bool IsLoopbackIp(const std::string& ip) {
  if (ip == "::1" || ip == "0:0:0:0:0:0:0:1") return true;
  if (ip.rfind("::ffff:", 0) == 0) return IsLoopbackIp(ip.substr(7));
  if (ip.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : ip) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace

std::string AddressHost(const std::string& address) {
  const size_t start = HostStart(address);
  if (start == 0) return {};
  // Without a path, query or fragment, npos minus start makes substr take the rest of the address.
  std::string authority = address.substr(start, address.find_first_of("/?#", start) - start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    // A bracketed IPv6 host returns the text inside the brackets, "[::1]:80" giving "::1"; an
    // unclosed bracket gives "".
    return close == std::string::npos ? std::string() : Lower(authority.substr(1, close - 1));
  }
  return Lower(authority.substr(0, authority.find(':')));
}

bool IsLoopbackHost(const std::string& host) {
  const std::string h = Lower(host);
  return h == "localhost" || IsLoopbackIp(h);
}

std::string PlainHttpRefusal(const std::string& address, const std::vector<std::string>& plain_http_hosts) {
  // An empty string means allowed: https addresses, loopback hosts, and hosts in the list,
  // compared in lowercase.
  if (IsHttps(address)) return {};
  const std::string host = AddressHost(address);
  if (IsLoopbackHost(host)) return {};
  for (const std::string& allowed : plain_http_hosts) {
    // An empty host never matches, so an address with no host part is always refused.
    if (!host.empty() && Lower(allowed) == host) return {};
  }
  return address + ": plain http is refused for " + (host.empty() ? std::string("this address") : host) +
         " (use https, or name the host under plain_http in the update configuration)";
}

bool IsHttpAddress(const std::string& address) {
  const size_t host = HostStart(address);
  if (host == 0) return false;
  if (host >= address.size() || address[host] == '/') return false;
  // No control characters or spaces anywhere (they would not survive as one request line).
  return std::none_of(address.begin(), address.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

// One request's state, shared by Run and the callbacks through their data pointers; exactly one of
// body and file is set.
struct Downloader::Transfer {
  Downloader* owner = nullptr;
  CURL* easy = nullptr;
  bool went_https = false;  // a request of this transfer went over https
  std::string refused;      // why a hop was refused by the address rules
  std::string* body = nullptr;  // text request
  std::FILE* file = nullptr;    // file request
  size_t max_bytes = 0;
  size_t received = 0;
  bool too_large = false;
  bool write_failed = false;
  bool cancelled = false;
  DownloadProgress* progress = nullptr;
  // -1 so that the first Post, even of 0, always reaches the listener.
  int last_posted = -1;

  void Post(int value) {
    // Repeated values are dropped, so the listener sees each percentage once in a row.
    if (!progress || value == last_posted) return;
    last_posted = value;
    progress->OnDownloadProgress(value);
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    (void)data;
    // The first header lifts progress to 8 once; later headers see last_posted at 8 or more and
    // post nothing.
    if (t->last_posted < 8) t->Post(8);  // the server answered
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    if (t->owner->Cancelled()) {
      t->cancelled = true;
      return CURL_WRITEFUNC_ERROR;
    }
    // Written as a subtraction so no addition can overflow; received never exceeds max_bytes, so
    // it cannot underflow.
    if (n > t->max_bytes - t->received) {
      t->too_large = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (t->body) {
      t->body->append(data, n);
    } else if (t->file && std::fwrite(data, 1, n, t->file) != n) {
      t->write_failed = true;
      return CURL_WRITEFUNC_ERROR;
    }
    t->received += n;
    return n;
  }

  // The address rules for one hop (the first request or a redirect) to
  // `address`, connected (or about to connect) to a loopback address or not:
  // "" when it may go on, else why not.
  std::string HopRefusal(const std::string& address, bool loopback_ip) {
    if (IsHttps(address)) {
      // Remembered for the rest of the transfer, so any later plain-http hop is refused.
      went_https = true;
      return {};
    }
    if (went_https) return address + ": a redirect from https to http is refused";
    const std::string host = AddressHost(address);
    if (IsLoopbackHost(host)) {
      // A loopback name must really lead to the loopback interface.
      return loopback_ip ? std::string() : address + ": plain http to " + host + " did not go to the loopback interface";
    }
    return PlainHttpRefusal(address, owner->plain_http_hosts_);
  }

  std::string CurrentAddress() const {
    const char* url = nullptr;
    // The effective URL follows redirects, so each hop is judged by its own address.
    g_curl.easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? url : "";
  }

  // Before each connection is made: a refused hop never connects.
  static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(self);
    bool loopback = false;
    if (address->family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
      loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    } else if (address->family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
      static const uint8_t v4_mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
      loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) ||
                 (std::memcmp(in6->sin6_addr.s6_addr, v4_mapped, 12) == 0 && in6->sin6_addr.s6_addr[12] == 127);
    }
    t->refused = t->HopRefusal(t->CurrentAddress(), loopback);
    // A refused hop gets no socket, and the reason stays in refused for Run to report.
    if (!t->refused.empty()) return CURL_SOCKET_BAD;
    // Close-on-exec keeps the socket out of programs this process starts.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  // Before each request, also one on a connection kept from an earlier hop.
  static int OnRequest(void* self, char* primary_ip, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    t->refused = t->HopRefusal(t->CurrentAddress(), primary_ip && IsLoopbackIp(primary_ip));
    return t->refused.empty() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  }

  static int OnProgress(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    if (t->owner->Cancelled()) {
      t->cancelled = true;
      // Nonzero aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
      return 1;
    }
    if (now > 0 || total > 0) {
      int value = 10;
      // Example: 500,000 of 2,000,000 bytes gives 10 + 90 * 500000 / 2000000 = 32; with no known
      // total, 10 is posted.
      if (total > 0) value = 10 + static_cast<int>((90 * std::min(now, total)) / total);
      t->Post(std::min(value, 99));  // 100 only once the file is complete
    }
    return 0;
  }
};

int Downloader::Run(const std::string& address, Transfer& t) {
  // Reset first so every early return leaves status and error describing this call only.
  last_status_ = 0;
  last_too_large_ = false;
  last_error_.clear();
  t.owner = this;
  // The address syntax, the plain-http rule for the first address and a pending cancel are all
  // checked before libcurl is loaded.
  if (!IsHttpAddress(address)) {
    last_error_ = "not an http or https address: " + address;
    return kHttpFailed;
  }
  if (std::string why = PlainHttpRefusal(address, plain_http_hosts_); !why.empty()) {
    last_error_ = why;
    return kHttpFailed;
  }
  if (Cancelled()) {
    t.cancelled = true;
    last_error_ = "cancelled";
    return kHttpCancelled;
  }
  if (!CurlReady()) {
    last_error_ = "the HTTP library could not be set up";
    return kHttpNoSession;
  }
  CURL* e = g_curl.easy_init();
  // The multi handle is made only when the easy handle exists, so cleanup needs just the one case.
  CURLM* m = e ? g_curl.multi_init() : nullptr;
  if (!e || !m) {
    if (e) g_curl.easy_cleanup(e);
    last_error_ = "the HTTP library could not be set up";
    return kHttpNoSession;
  }
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  headers = g_curl.slist_append(headers, "Accept: */*");
  headers = g_curl.slist_append(headers, "Cache-Control: no-cache");
  headers = g_curl.slist_append(headers, "Pragma: no-cache");

  t.easy = e;
  g_curl.easy_setopt(e, CURLOPT_URL, address.c_str());
  g_curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // An https request is never redirected to http; OnOpenSocket and OnRequest hold every hop to the
  // address rules.
  g_curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(address) ? "https" : "http,https");
  g_curl.easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
  g_curl.easy_setopt(e, CURLOPT_OPENSOCKETDATA, &t);
  g_curl.easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::OnRequest);
  g_curl.easy_setopt(e, CURLOPT_PREREQDATA, &t);
  if (!ca_file_.empty()) g_curl.easy_setopt(e, CURLOPT_CAINFO, ca_file_.c_str());
  g_curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  g_curl.easy_setopt(e, CURLOPT_MAXREDIRS, timeouts_.max_redirects);
  // No signals for timeouts, which libcurl needs when used off the main thread.
  g_curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // An answer of 400 or more ends as CURLE_HTTP_RETURNED_ERROR instead of delivering the error
  // page.
  g_curl.easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  g_curl.easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
  g_curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  g_curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connect_ms);
  g_curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, timeouts_.total_ms);
  g_curl.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // The stall time is rounded up to whole seconds, at least 1: 15000 ms gives 15, 0 or 1 ms give
  // 1.
  g_curl.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeouts_.stall_ms + 999) / 1000));
  // libcurl refuses answers whose announced size is too large; OnBody catches ones that announce
  // nothing.
  g_curl.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_bytes));
  g_curl.easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
  g_curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  g_curl.easy_setopt(e, CURLOPT_HEADERDATA, &t);
  g_curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  g_curl.easy_setopt(e, CURLOPT_WRITEDATA, &t);
  g_curl.easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  g_curl.easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  // Progress callbacks are off unless this is 0.
  g_curl.easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  t.Post(2);

  // The multi interface, so that a cancel is seen within one poll interval
  // even while the server sends nothing.
  g_curl.multi_add_handle(m, e);
  int running = 1;
  bool multi_failed = false;
  while (running) {
    if (g_curl.multi_perform(m, &running) != CURLM_OK) {
      multi_failed = true;
      break;
    }
    // Checked after every step so a cancel also ends a transfer that is still receiving.
    if (Cancelled()) {
      t.cancelled = true;
      break;
    }
    if (running && g_curl.multi_poll(m, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
      multi_failed = true;
      break;
    }
  }
  CURLcode code = CURLE_OK;
  // Result codes are read only for a finished, uncancelled transfer; otherwise code stays CURLE_OK
  // and the flags decide.
  if (!running && !t.cancelled) {
    int left = 0;
    while (CURLMsg* msg = g_curl.multi_info_read(m, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) code = msg->data.result;
    }
  }
  // The status is read before cleanup destroys the handle; it stays 0 when no response came.
  g_curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &last_status_);
  g_curl.multi_remove_handle(m, e);
  g_curl.easy_cleanup(e);
  g_curl.multi_cleanup(m);
  g_curl.slist_free_all(headers);

  // A refused hop comes first, since libcurl reports it only as a connection or abort error.
  if (!t.refused.empty()) {
    last_error_ = t.refused;
    return kHttpFailed;
  }
  // The https-only redirect setting makes a redirect to http end as an unsupported protocol.
  if (code == CURLE_UNSUPPORTED_PROTOCOL && IsHttps(address)) {
    last_error_ = address + ": a redirect from https to another protocol is refused";
    return kHttpFailed;
  }
  if (t.cancelled || code == CURLE_ABORTED_BY_CALLBACK) {
    last_error_ = "cancelled";
    return kHttpCancelled;
  }
  if (multi_failed) {
    last_error_ = "the HTTP transfer could not be driven";
    return kHttpFailed;
  }
  // An error status is what it is, whatever size its page announced.
  if (last_status_ >= 400) {
    last_error_ = address + ": the server answered " + std::to_string(last_status_);
    return kHttpFailed;
  }
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    last_too_large_ = true;
    last_error_ = address + ": the answer is larger than " + std::to_string(t.max_bytes) + " bytes";
    return kHttpFailed;
  }
  if (t.write_failed) {
    last_error_ = "the downloaded file could not be written";
    return kHttpFailed;
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    last_error_ = address + ": no complete answer in time";
    return kHttpFailed;
  }
  // A finished transfer must end with a 2xx status; a final 304, for example, is a failure here.
  if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && (last_status_ < 200 || last_status_ > 299))) {
    last_error_ = address + ": the server answered " + std::to_string(last_status_);
    return kHttpFailed;
  }
  if (code != CURLE_OK) {
    // libcurl's error buffer is preferred as the more specific text; the generic text for the code
    // is the fallback.
    last_error_ = address + ": " + (error_text[0] ? std::string(error_text) : std::string(g_curl.easy_strerror(code)));
    return kHttpFailed;
  }
  return kHttpOk;
}

int Downloader::TextRequest(const std::string& address, std::string& body, size_t max_bytes) {
  body.clear();
  Transfer t;
  t.body = &body;
  t.max_bytes = max_bytes;
  const int result = Run(address, t);
  // Cleared on any failure, so the caller never sees a partial body.
  if (result != kHttpOk) body.clear();
  return result;
}

int Downloader::FileRequest(const std::string& address, const std::string& target, DownloadProgress* progress,
                            size_t max_bytes) {
  Transfer t;
  t.max_bytes = max_bytes;
  t.progress = progress;
  t.Post(0);
  const std::string part = target + ".part";
  // Old copies of both the target and the part file are removed before the exclusive create.
  std::remove(target.c_str());
  std::remove(part.c_str());
  t.file = std::fopen(part.c_str(), "wbx");  // never through a file someone placed there
  if (!t.file) {
    last_status_ = 0;
    last_error_ = "cannot create " + part;
    return kHttpFailed;
  }
  int result = Run(address, t);
  // Buffered data can fail to reach disk only at close, and that failure overrides an otherwise
  // successful result.
  if (std::fclose(t.file) != 0 && result == kHttpOk) {
    result = kHttpFailed;
    last_error_ = "the downloaded file could not be written";
  }
  t.file = nullptr;
  // The target appears only as a complete file, renamed after everything else succeeded.
  if (result == kHttpOk && std::rename(part.c_str(), target.c_str()) != 0) {
    result = kHttpFailed;
    last_error_ = "cannot rename " + part;
  }
  if (result != kHttpOk) {
    // A failed transfer leaves neither the target nor the part file.
    std::remove(part.c_str());
    return result;
  }
  // 100 is posted only here, after the rename; OnProgress stops at 99.
  t.Post(100);
  return result;
}

}  // namespace rodent
