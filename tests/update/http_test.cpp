// The HTTP requests against a server on 127.0.0.1: result codes, bounds,
// time-outs, cancel, redirects, and the file request's progress and leftovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "http_server.h"
#include "tls_server.h"
#include "support/wait_for.h"
#include "update/http_client.h"
#include "zip_maker.h"

using namespace rodent;
using namespace rodent::test;

namespace {

// Records each percent passed to the download progress sink, in call order.
struct Recorder : DownloadProgress {
  std::vector<int> values;
  void OnDownloadProgress(int percent) override { values.push_back(percent); }
};

// Short limits so that a stalling server fails the request soon.
HttpTimeouts Quick() {
  // With these limits a silent server ends a request after about a second, and a whole request
  // after at most 2.5 s.
  HttpTimeouts t;
  t.connect_ms = 2000;
  t.total_ms = 2500;
  t.stall_ms = 1000;
  return t;
}

}  // namespace

TEST(HttpText, ResultCodesOfTheTextRequest) {
  TestServer server;
  server.Set("/ok", "1.0.10");
  // 64 bytes are accepted and 65 refused below, so the text request's bound is 64 bytes.
  server.Set("/limit", std::string(64, '7'));
  server.Set("/big", std::string(65, '7'));
  // The positional fields give status 200, a 200-byte body, no location, no stalls and no_length
  // true. Without a Content-Length the size is only known by counting what arrives.
  server.Set("/big-unannounced", Reply{200, std::string(200, 'x'), "", false, false, true});
  server.Set("/server-error", Reply{500, "oops"});
  // 5000 bytes exceed the text bound, so this 404 must be reported by its status rather than its
  // size, as checked after the loop.
  server.Set("/missing-page", Reply{404, std::string(5000, 'x')});  // a server's long "not found" page
  server.Set("/moved", Reply{302, "", "/ok"});
  server.Set("/to-file", Reply{302, "", "file:///etc/hostname"});
  // The address redirects to itself, so only the redirect limit can end it.
  server.Set("/loop", Reply{302, "", "/loop"});
  struct Case {
    std::string address;
    int result;
    std::string body;
  };
  const Case cases[] = {
      {server.Url("/ok"), kHttpOk, "1.0.10"},
      {server.Url("/limit"), kHttpOk, std::string(64, '7')},
      {server.Url("/missing"), kHttpFailed, ""},           // 404: never taken as a version
      {server.Url("/server-error"), kHttpFailed, ""},
      {server.Url("/missing-page"), kHttpFailed, ""},
      {server.Url("/big"), kHttpFailed, ""},               // announced length over the bound
      {server.Url("/big-unannounced"), kHttpFailed, ""},   // counted as it arrives
      {server.Url("/moved"), kHttpOk, "1.0.10"},
      {server.Url("/to-file"), kHttpFailed, ""},           // only http and https, also after a redirect
      {server.Url("/loop"), kHttpFailed, ""},              // redirects are limited
      {"file:///etc/hostname", kHttpFailed, ""},
      {"ftp://127.0.0.1/version", kHttpFailed, ""},
      {"http://", kHttpFailed, ""},
      {"http://127.0.0.1:1/version", kHttpFailed, ""},    // nobody listens
  };
  Downloader http(Quick());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // The body starts non-empty, so each case shows it is replaced on success and cleared on
    // failure.
    std::string body = "left over";
    EXPECT_EQ(http.TextRequest(c.address, body), c.result) << http.last_error();
    EXPECT_EQ(body, c.body);
    if (c.result != kHttpOk) {
      // Every failure leaves a reason in last_error.
      EXPECT_FALSE(http.last_error().empty());
    }
  }
  std::string ignored;
  EXPECT_EQ(http.TextRequest(server.Url("/missing"), ignored), kHttpFailed);
  // last_status keeps the HTTP status of the last answer, 404 here.
  EXPECT_EQ(http.last_status(), 404);
  // An error status is said as such, not as the size of its page.
  EXPECT_EQ(http.TextRequest(server.Url("/missing-page"), ignored), kHttpFailed);
  EXPECT_EQ(http.last_error(), server.Url("/missing-page") + ": the server answered 404");
  // The redirect loop was cut short: the first request and at most three redirects.
  const auto requests = server.Requests();
  EXPECT_LE(std::count(requests.begin(), requests.end(), "/loop"), 4);
  // /to-file is asked only once: the refused file: target is not retried.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/to-file"), 1);
}

TEST(HttpText, AStallingServerTimesOut) {
  TestServer server;
  // stall reads the request and never answers. /half sends the headers and three of its six body
  // bytes, then nothing more.
  server.Set("/silent", Reply{200, "", "", true});
  server.Set("/half", Reply{200, "1.0.10", "", false, true});
  Downloader http(Quick());
  for (const char* path : {"/silent", "/half"}) {
    SCOPED_TRACE(path);
    std::string body;
    // Both requests end in kHttpFailed within Quick's limits and leave the body empty.
    EXPECT_EQ(http.TextRequest(server.Url(path), body), kHttpFailed);
    EXPECT_TRUE(body.empty());
  }
}

TEST(HttpText, CancelEndsAStalledTransfer) {
  TestServer server;
  server.Set("/silent", Reply{200, "", "", true});
  HttpTimeouts patient;
  // The limits are far beyond the test's waits, so only Cancel can end the request in time.
  patient.stall_ms = 60000;
  patient.total_ms = 120000;
  Downloader http(patient);
  std::thread canceller([&] {
    // Cancel is called only once the server has seen the request, so it hits a transfer already
    // under way.
    EXPECT_TRUE(test::WaitFor([&] { return !server.Requests().empty(); }, std::chrono::seconds(30)));
    http.Cancel();
  });
  std::string body;
  EXPECT_EQ(http.TextRequest(server.Url("/silent"), body), kHttpCancelled);
  canceller.join();
  // The flag stays down until the next operation resets it.
  EXPECT_EQ(http.TextRequest(server.Url("/silent"), body), kHttpCancelled);
  server.Set("/ok", "131");
  // Reset clears the cancel flag, and the same Downloader then succeeds.
  http.Reset();
  EXPECT_EQ(http.TextRequest(server.Url("/ok"), body), kHttpOk);
  EXPECT_EQ(body, "131");
}

TEST(HttpFile, WritesTheWholeFileAndReportsProgressUpTo100) {
  TestServer server;
  // 300 KiB with a varying byte pattern, fetched through a redirect from /mirror, so the file
  // request follows redirects too.
  std::string payload(300 * 1024, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 131 + 7);
  server.Set("/pkg.zip", payload);
  server.Set("/mirror/pkg.zip", Reply{302, "", "/pkg.zip"});
  TempFolder dir;
  Downloader http(Quick());
  Recorder progress;
  ASSERT_EQ(http.FileRequest(server.Url("/mirror/pkg.zip"), dir.str() + "pkg.zip", &progress), kHttpOk)
      << http.last_error();
  EXPECT_EQ(ReadWhole(dir.str() + "pkg.zip"), payload);
  // No .part file remains beside the target after success.
  EXPECT_FALSE(std::filesystem::exists(dir.str() + "pkg.zip.part"));
  ASSERT_GE(progress.values.size(), 3u);
  // Progress starts at 0. For this payload the next values expected are 2 and 8.
  EXPECT_EQ(progress.values[0], 0);
  EXPECT_EQ(progress.values[1], 2);
  EXPECT_EQ(progress.values[2], 8);
  EXPECT_EQ(progress.values.back(), 100);
  // Sorted, with exactly one 100 and no two neighbours equal: the values strictly increase and 100
  // is reported once, at the end.
  EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
  EXPECT_EQ(std::count(progress.values.begin(), progress.values.end(), 100), 1);
  for (size_t i = 1; i < progress.values.size(); ++i) EXPECT_NE(progress.values[i], progress.values[i - 1]);
}

TEST(HttpFile, AFailedDownloadLeavesNoFileAndNever100) {
  TestServer server;
  server.Set("/big.zip", std::string(4096, 'z'));
  server.Set("/half.zip", Reply{200, std::string(4096, 'h'), "", false, true});
  TempFolder dir;
  Downloader http(Quick());
  struct Case {
    std::string path;
    size_t max;
  };
  // /missing.zip answers 404, /big.zip is one byte over its 4095-byte bound, and /half.zip stalls
  // mid-body.
  for (const Case& c : {Case{"/missing.zip", kPackageMax}, Case{"/big.zip", 4095}, Case{"/half.zip", kPackageMax}}) {
    SCOPED_TRACE(c.path);
    const std::string target = dir.str() + "pkg.zip";
    {
      // An older file is put at the target first. After a failed request neither it nor a .part
      // file remains.
      std::ofstream old(target);
      old << "an older download";
    }
    Recorder progress;
    EXPECT_EQ(http.FileRequest(server.Url(c.path), target, &progress, c.max), kHttpFailed);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    // A failed download never reports 100.
    EXPECT_EQ(std::count(progress.values.begin(), progress.values.end(), 100), 0);
  }
}

TEST(HttpAddresses, PlainHttpOnlyToLoopbackOrANamedHost) {
  // Named hosts match regardless of letter case, as the mirror.lan cases show.
  const std::vector<std::string> named = {"Mirror.LAN"};
  struct Case {
    std::string address;
    bool refused;
  } cases[] = {
      {"https://updates.example.net/app/version", false},
      {"HTTPS://updates.example.net/app/version", false},
      {"http://127.0.0.1:8765/app/version", false},
      {"http://127.8.9.10/version", false},
      {"http://[::1]:8765/version", false},
      {"http://localhost/version", false},
      {"http://mirror.lan/fw/mouse/version", false},       // named by the configuration (any letter case)
      {"http://user@mirror.lan:81/version", false},
      {"http://updates.example.net/app/version", true},
      {"http://192.0.2.1/version", true},
      {"http://127.0.0.1.example.net/version", true},      // a name that only starts like a loopback address
      {"http://localhost.example.net/version", true},
      {"http://mirror.lan.example.net/version", true},
      {"http://[::2]/version", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // An empty refusal text means the address is allowed.
    EXPECT_EQ(!PlainHttpRefusal(c.address, named).empty(), c.refused);
  }
  // AddressHost drops the user info, port, path and query and lowercases the host. For an IPv6
  // literal it drops the brackets too.
  EXPECT_EQ(AddressHost("http://user:pw@Mirror.Lan:81/x?y"), "mirror.lan");
  EXPECT_EQ(AddressHost("https://[::1]:8443/x"), "::1");
}

TEST(HttpAddresses, ARefusedPlainHttpAddressIsNeverAsked) {
  Downloader http(Quick());
  std::string body;
  // TEST-NET-1: nothing answers there, and nothing is tried: the refusal is at once and says why.
  EXPECT_EQ(http.TextRequest("http://192.0.2.1/fw/mouse/version", body), kHttpFailed);
  EXPECT_NE(http.last_error().find("plain http is refused for 192.0.2.1"), std::string::npos) << http.last_error();
  // A status of 0 shows no answer was received, since nothing was asked.
  EXPECT_EQ(http.last_status(), 0);
  // A loopback address that redirects to a plain http host the configuration does not name.
  TestServer server;
  server.Set("/away", Reply{302, "", "http://192.0.2.1/version"});
  // The refusal also applies to a redirect target, not just to the first address.
  EXPECT_EQ(http.TextRequest(server.Url("/away"), body), kHttpFailed);
  EXPECT_NE(http.last_error().find("plain http is refused for 192.0.2.1"), std::string::npos) << http.last_error();
}

TEST(HttpAddresses, HttpsIsVerifiedAndNeverRedirectedToHttp) {
  TlsTestServer tls;
  TestServer plain;
  tls.Set("/version", "1.0.10");
  tls.Set("/moved", Reply{302, "", "/version"});
  tls.Set("/to-http", Reply{302, "", plain.Url("/version")});  // a loopback http address: allowed on its own
  plain.Set("/version", "6.6.6");
  Downloader http(Quick());
  // Trusts the test server's CA file, so its certificate verifies.
  http.SetCaFile(tls.CaFile());
  std::string body;
  EXPECT_EQ(http.TextRequest(tls.Url("/version"), body), kHttpOk) << http.last_error();
  EXPECT_EQ(body, "1.0.10");
  EXPECT_EQ(http.TextRequest(tls.Url("/moved"), body), kHttpOk) << http.last_error();
  EXPECT_EQ(body, "1.0.10");
  // A redirect from https to http fails even though the loopback http address would be allowed on
  // its own. The plain server never sees a request.
  EXPECT_EQ(http.TextRequest(tls.Url("/to-http"), body), kHttpFailed);
  EXPECT_EQ(body, "");
  EXPECT_NE(http.last_error().find("from https to"), std::string::npos) << http.last_error();
  EXPECT_TRUE(plain.Requests().empty());
  // Without its certificate among the trusted ones the server is not believed.
  Downloader strict(Quick());
  // Without SetCaFile the same server's certificate is not trusted, so the request fails and
  // leaves the body empty.
  EXPECT_EQ(strict.TextRequest(tls.Url("/version"), body), kHttpFailed);
  EXPECT_EQ(body, "");
}
