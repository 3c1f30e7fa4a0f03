#pragma once
// The update checks of the application and of the mouse firmware, and the
// download of the application package. Plain functions: the device worker
// calls them and shows their results; rodentctl calls them directly.
//
// The update service is a plain HTTP file server:
//   <application base>version                    application version text
//   <application base>/Mouse-Setup-<version>.zip  application package
//   <firmware base>/mouse/version                 firmware version text
//   <firmware base>/mouse/firmware-<version>.zip  firmware package, holding
//                                                 "firmware     -<version>.bin"
//                                                 (five spaces before the '-')
// and beside every package its signature, "<package>.sig" (package_signature.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/http_client.h"
#include "update/package_signature.h"

namespace rodent {

// State of a check, as the settings and device pages show it.
inline constexpr int kCheckNotDone = 0;   // not checked, or the check could not decide
inline constexpr int kCheckNewer = 1;     // a newer version is offered
inline constexpr int kCheckNotNewer = 2;  // up to date

// Longest version texts taken from the version documents.
inline constexpr size_t kApplicationVersionMax = 10;
inline constexpr size_t kFirmwareVersionMax = 9;

// Splits both texts at every '.' and compares the parts in order as decimal
// numbers (leading digits; text that is not a number counts as 0, and so does
// a part the shorter text lacks: 1.0 equals 1.0.0): the first difference gives
// 1 when the current part is smaller, -1 when it is larger; all equal gives 0.
// An update is offered for 1.
int CompareVersions(std::string_view current, std::string_view offered);

// A version text that may become part of a file name and an address: 1 to
// 16 characters, each a letter, a digit, '.', '-' or '_', and not "." or "..".
bool IsSafeVersionText(std::string_view version);

// A firmware version as shown: "130" -> "1.30" (first character, '.', last
// two). Shorter texts are shown as they are.
std::string FirmwareVersionShown(std::string_view version);

// "%X%02X" of the two version bytes the mouse reports: 0x01 0x30 -> "130".
std::string FirmwareVersionText(uint8_t major, uint8_t minor);

// Joins a base address and a relative part with exactly one '/'.
std::string JoinAddress(std::string_view base, std::string_view part);

std::string ApplicationVersionAddress(const std::string& base);  // base + "version"
std::string ApplicationPackageName(const std::string& version);  // "Mouse-Setup-<v>.zip"
std::string ApplicationPackageAddress(const std::string& base, const std::string& version);
std::string FirmwareVersionAddress(const std::string& base);     // base/mouse/version
std::string FirmwarePackageName(const std::string& version);     // "firmware-<v>.zip"
std::string FirmwareImageName(const std::string& version);       // "firmware     -<v>.bin"
std::string FirmwarePackageAddress(const std::string& base, const std::string& version);

struct VersionCheck {
  int state = kCheckNotDone;
  std::string offered;          // the offered version (kept whenever the document was usable)
  int http = kHttpOk;           // result of the request
  std::string error;            // one line when state is kCheckNotDone
};

// Application check: the document must hold 1 to 10 characters (surrounding
// white space and line ends are not counted). An empty, longer or unsafe text
// leaves the state at kCheckNotDone.
VersionCheck CheckApplication(Downloader& http, const std::string& base, const std::string& current);
// Firmware check: the same with at most 9 characters; an empty base address or
// an empty current version leaves the state at kCheckNotDone.
VersionCheck CheckFirmware(Downloader& http, const std::string& base, const std::string& current);

// The signature of a downloaded package: "<address>.sig" fetched and checked
// against the file. A signature the service does not have (404, 410) is
// kMissing; any other failed request leaves `http` at its code and the check
// at kMissing, and is a failed download rather than a refusal.
struct DownloadedSignature {
  int http = kHttpOk;
  std::string error;          // the request's failure, when http is not kHttpOk
  SignatureResult signature;
  bool download_failed() const { return http != kHttpOk; }
};
DownloadedSignature CheckDownloadedSignature(Downloader& http, const std::string& package_address,
                                             const std::string& package_file, const TrustedKeys& keys);

// The refusals, one line each.
inline constexpr char kApplicationNotSigned[] =
    "the update package is not signed by a key Rodent trusts: nothing was unpacked";

// The application package, downloaded into `temp_folder`, its signature
// checked, and unpacked there. Nothing downloaded is ever run.
struct ApplicationDownload {
  bool ok = false;
  bool not_signed = false;             // refused: no valid signature by a trusted key
  int http = kHttpOk;
  std::string folder;                  // where the files are (temp_folder)
  std::vector<std::string> files;      // what was unpacked, relative to folder
  std::string error;                   // one line when not ok
};
ApplicationDownload DownloadApplication(Downloader& http, const std::string& base, const std::string& version,
                                        const std::string& temp_folder, DownloadProgress* progress,
                                        const TrustedKeys& keys);

}  // namespace rodent
