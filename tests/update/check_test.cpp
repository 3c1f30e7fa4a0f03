// Version comparison, the application and firmware checks against a server on
// 127.0.0.1, the service's addresses and names, and the application download.
#include <gtest/gtest.h>

#include <filesystem>

#include "http_server.h"
#include "test_key.h"
#include "update/update_check.h"
#include "zip_maker.h"

using namespace rodent;
using namespace rodent::test;

TEST(CompareVersions, Table) {
  // Each row gives the result CompareVersions must return: 1 when offered is newer than current,
  // -1 when older, 0 when equal.
  struct Case {
    const char* current;
    const char* offered;
    int result;
  };
  // Parts are compared as numbers, one by one; missing, empty or non-numeric parts count as 0 and
  // only a part's leading digits are read, so "1..2" against "1.0.3" is 1.0.2 against 1.0.3 and
  // gives 1. A 23-digit part still counts as larger than 1.
  const Case cases[] = {
      {"1.0.5", "1.0.10", 1},   // numbers, not text: 10 > 5
      {"1.0.5", "1.0", -1},     // a missing part counts as 0
      {"1.0", "1.0.5", 1},
      {"1.0.0", "1.0", 0},      // fewer parts, the same version: not newer
      {"1.0", "1.0.0.0", 0},
      {"1.0.0", "1.0.0.1", 1},
      {"1.0.0", "2", 1},
      {"1.1.0", "1.0.9", -1},
      {"1.0.9", "1.0.9", 0},
      {"1.0.09", "1.0.9", 0},
      {"130", "131", 1},        // firmware versions are one part
      {"131", "130", -1},
      {"1.x.0", "1.0.0", 0},    // not a number counts as 0
      {"1.2b.0", "1.3.0", 1},   // leading digits
      {"", "", 0},
      {"1..2", "1.0.3", 1},
      {"99999999999999999999999.0", "1.0", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.current, c.offered), c.result) << c.current << " vs " << c.offered;
  }
}

TEST(UpdateAddresses, NamesAndAddressesOfTheService) {
  EXPECT_EQ(ApplicationVersionAddress("http://h/app/"), "http://h/app/version");
  EXPECT_EQ(ApplicationPackageAddress("http://h/app/", "1.1.0"), "http://h/app/Mouse-Setup-1.1.0.zip");
  // The firmware address gets "/mouse/" with a single slash whether or not the base ends in "/",
  // as the two inputs show.
  EXPECT_EQ(FirmwareVersionAddress("http://h/fw/pro"), "http://h/fw/pro/mouse/version");
  EXPECT_EQ(FirmwarePackageAddress("http://h/fw/pro/", "131"), "http://h/fw/pro/mouse/firmware-131.zip");
  EXPECT_EQ(FirmwareImageName("131"), "firmware     -131.bin");  // five spaces
  // The two bytes are written in hexadecimal, the second always with two digits: 0x01, 0x30 gives
  // "130" and 0x0A, 0x05 gives "A05".
  EXPECT_EQ(FirmwareVersionText(0x01, 0x30), "130");
  EXPECT_EQ(FirmwareVersionText(0x0A, 0x05), "A05");
  // A three-character version is shown with a dot after its first character; "13" is left as it
  // is.
  EXPECT_EQ(FirmwareVersionShown("130"), "1.30");
  EXPECT_EQ(FirmwareVersionShown("13"), "13");
  // Refused: empty text, dot-only text, slashes, spaces, line ends and a 17-character text; the
  // text accepted below has digits, dots, a hyphen, letters and an underscore.
  for (const char* bad : {"", "..", ".", "1/2", "1 2", "../x", "1\n", "12345678901234567"}) {
    EXPECT_FALSE(IsSafeVersionText(bad)) << bad;
  }
  EXPECT_TRUE(IsSafeVersionText("1.0.10-rc_2"));
}

TEST(UpdateCheck, ApplicationAndFirmwareAgainstTheService) {
  TestServer server;
  Downloader http;
  struct Case {
    const char* name;
    bool firmware;
    std::string document;  // empty: no document (404)
    const char* current;
    int state;
    const char* offered;
  };
  // An application version may have at most ten characters and a firmware version nine, counted
  // after the line end is trimmed; longer, blank or non-version documents and a 404 all give
  // kCheckNotDone with an empty offer.
  const Case cases[] = {
      {"newer patch", false, "1.0.10", "1.0.5", kCheckNewer, "1.0.10"},
      {"fewer parts, older", false, "1.0", "1.0.5", kCheckNotNewer, "1.0"},
      {"fewer parts, same", false, "1.0", "1.0.0", kCheckNotNewer, "1.0"},
      {"fewer parts, newer", false, "1.1", "1.0.5", kCheckNewer, "1.1"},
      {"older", false, "1.0.9", "1.1.0", kCheckNotNewer, "1.0.9"},
      {"same", false, "1.1.0", "1.1.0", kCheckNotNewer, "1.1.0"},
      {"ten characters", false, "1.0.10.123", "1.0.5.0", kCheckNewer, "1.0.10.123"},
      {"eleven characters", false, "1.0.10.1234", "1.0.5.0", kCheckNotDone, ""},
      {"line end not counted", false, "1.0.10.123\r\n", "1.0.5.0", kCheckNewer, "1.0.10.123"},
      {"empty", false, " \n", "1.0.5", kCheckNotDone, ""},
      {"not a version", false, "<html>", "1.0.5", kCheckNotDone, ""},
      {"missing", false, "", "1.0.5", kCheckNotDone, ""},
      {"firmware newer", true, "131", "130", kCheckNewer, "131"},
      {"firmware same", true, "130", "130", kCheckNotNewer, "130"},
      {"firmware nine", true, "1.3.0.123", "1.3.0.122", kCheckNewer, "1.3.0.123"},
      {"firmware ten", true, "1.3.0.1234", "1.3.0.122", kCheckNotDone, ""},
      {"firmware, current unknown", true, "131", "", kCheckNotDone, "131"},
      {"firmware missing", true, "", "130", kCheckNotDone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The application base ends in "/" and the firmware base does not; both lead to the version
    // paths set on the server below.
    const std::string base = c.firmware ? server.Url("/fw/pro") : server.Url("/app/");
    const std::string path = c.firmware ? "/fw/pro/mouse/version" : "/app/version";
    // An empty document in a row means the server answers 404 with an HTML body.
    if (c.document.empty()) {
      server.Set(path, Reply{404, "<html>not found</html>"});
    } else {
      server.Set(path, c.document);
    }
    // With no current firmware version the check is not done, yet the offered version is still
    // reported.
    const VersionCheck r = c.firmware ? CheckFirmware(http, base, c.current) : CheckApplication(http, base, c.current);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.offered, c.offered);
    // Every kCheckNotDone result carries a non-empty error text.
    if (r.state == kCheckNotDone) {
      EXPECT_FALSE(r.error.empty());
    }
  }
}

// An empty base address fails before any request is made: the server records none.
TEST(UpdateCheck, NoAddressNoRequest) {
  TestServer server;
  Downloader http;
  EXPECT_EQ(CheckFirmware(http, "", "130").state, kCheckNotDone);
  EXPECT_EQ(CheckApplication(http, "", "1.0.0").state, kCheckNotDone);
  EXPECT_TRUE(server.Requests().empty());
}

TEST(ApplicationDownload, UnpacksThePackageAndRunsNothing) {
  TestServer server;
  TempFolder dir;
  const std::string zip = dir.str() + "made.zip";
  ASSERT_TRUE(MakeZip(zip, {{"Mouse-Setup-1.1.0.exe", "MZ not for this system"}, {"readme.txt", "hello"}}));
  const std::string package = ReadWhole(zip);
  TestKey key;
  TrustedKeys keys;
  ASSERT_TRUE(keys.AddPem(key.PublicPem(), "test", true));
  server.Set("/app/Mouse-Setup-1.1.0.zip", package);
  // The signature is served beside the package, under its name plus ".sig", made with the key that
  // keys trusts.
  server.Set("/app/Mouse-Setup-1.1.0.zip.sig", key.Sign(package));
  Downloader http;
  const std::string temp = dir.str() + "temp";
  ApplicationDownload d = DownloadApplication(http, server.Url("/app/"), "1.1.0", temp, nullptr, keys);
  ASSERT_TRUE(d.ok) << d.error;
  // Both files are unpacked into temp and listed by name, and the downloaded zip itself is deleted
  // afterwards.
  EXPECT_EQ(d.files, (std::vector<std::string>{"Mouse-Setup-1.1.0.exe", "readme.txt"}));
  EXPECT_EQ(ReadWhole(temp + "/readme.txt"), "hello");
  EXPECT_FALSE(std::filesystem::exists(temp + "/Mouse-Setup-1.1.0.zip"));  // the package is removed

  // A version the server lacks fails on the download itself, reported as kHttpFailed and not as a
  // signature problem.
  d = DownloadApplication(http, server.Url("/app/"), "1.2.0", temp, nullptr, keys);  // not on the server
  EXPECT_FALSE(d.ok);
  EXPECT_FALSE(d.not_signed);
  EXPECT_EQ(d.http, kHttpFailed);
  // A version text with path parts is refused.
  d = DownloadApplication(http, server.Url("/app/"), "../../x", temp, nullptr, keys);
  EXPECT_FALSE(d.ok);
}

TEST(ApplicationDownload, AnUnsignedPackageIsNeverUnpacked) {
  TestServer server;
  TempFolder dir;
  const std::string zip = dir.str() + "made.zip";
  ASSERT_TRUE(MakeZip(zip, {{"readme.txt", "hello"}}));
  const std::string package = ReadWhole(zip);
  TestKey trusted, stranger;
  TrustedKeys keys;
  ASSERT_TRUE(keys.AddPem(trusted.PublicPem(), "test", true));
  server.Set("/app/Mouse-Setup-2.0.0.zip", package);
  struct Case {
    const char* name;
    std::string signature;  // empty: none on the service
  } cases[] = {{"no signature", ""}, {"another key", stranger.Sign(package)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no signature the server answers 404; with the stranger's signature the file exists but
    // comes from a key that keys does not hold.
    if (c.signature.empty()) {
      server.Set("/app/Mouse-Setup-2.0.0.zip.sig", Reply{404, "not found"});
    } else {
      server.Set("/app/Mouse-Setup-2.0.0.zip.sig", c.signature);
    }
    Downloader http;
    const std::string temp = dir.str() + "temp";
    const ApplicationDownload d = DownloadApplication(http, server.Url("/app/"), "2.0.0", temp, nullptr, keys);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.not_signed);
    // rfind with position 0 checks that the error text starts with kApplicationNotSigned.
    EXPECT_EQ(d.error.rfind(kApplicationNotSigned, 0), 0u) << d.error;
    // Neither the package nor any file from it is left in temp.
    EXPECT_FALSE(std::filesystem::exists(temp + "/readme.txt"));
    EXPECT_FALSE(std::filesystem::exists(temp + "/Mouse-Setup-2.0.0.zip"));
  }
}
