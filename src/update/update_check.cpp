/*
 * Turns the update service's text documents into decisions and packages. Check fetches a version
 * document through the Downloader, trims and bounds it, tests it with IsSafeVersionText and
 * compares it with CompareVersions; CheckApplication and CheckFirmware only choose the address and
 * the length bound. The address builders join a base and a fixed name, and JoinAddress keeps
 * exactly one '/' between the two. DownloadApplication keeps a fixed order: check the version,
 * create the folder, download the package, fetch and verify its signature through
 * CheckDownloadedSignature, and only then unpack. Once the download has succeeded, the package
 * file is removed on both the refusal path and the unpack path.
 */
#include "update/update_check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/file_read.h"
#include "update/unzip.h"

namespace rodent {

namespace {

// Splits at every '.' and keeps empty parts. "1..2" gives "1", "", "2", and text without a dot
// gives one part, so the result is never empty.
std::vector<std::string_view> SplitDots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Leading decimal digits; no digits gives 0; saturates.
long long PartNumber(std::string_view part) {
  long long value = 0;
  for (char c : part) {
    // Only leading digits count: "3rc1" gives 3 and "rc1" gives 0.
    if (c < '0' || c > '9') break;
    // Stops before value * 10 + 9 could pass the long long maximum. A longer run of digits returns
    // the maximum itself, so two such overflowing parts compare equal.
    if (value > (std::numeric_limits<long long>::max() - 9) / 10) return std::numeric_limits<long long>::max();
    value = value * 10 + (c - '0');
  }
  return value;
}

// Strips spaces, tabs and line ends at both ends. All-blank text gives an empty view, which Check
// reports as an empty document.
std::string_view Trimmed(std::string_view text) {
  const char* blank = " \t\r\n";
  const size_t first = text.find_first_not_of(blank);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(blank);
  return text.substr(first, last - first + 1);
}

// The steps run in order: the request, then emptiness, the length bound and IsSafeVersionText.
// Only a text that passes all of them is stored in offered, and only after that is the current
// version needed. With current "1.2" and offered "1.10", CompareVersions returns 1, so the state
// is kCheckNewer. "1.2.0" against "1.2" returns 0, and an older offer returns -1; both give
// kCheckNotNewer.
VersionCheck Check(Downloader& http, const std::string& address, const std::string& current, size_t max_length) {
  VersionCheck c;
  std::string body;
  // The body is bounded by kVersionDocumentMax before any trimming. A failed request leaves the
  // state at kCheckNotDone and carries the downloader's error.
  c.http = http.TextRequest(address, body, kVersionDocumentMax);
  if (c.http != kHttpOk) {
    c.error = http.last_error();
    return c;
  }
  const std::string_view text = Trimmed(body);
  if (text.empty()) {
    c.error = address + ": the version document is empty";
    return c;
  }
  // The bound counts the trimmed text. With kFirmwareVersionMax 9, "  1.30\n" counts as 4
  // characters and passes.
  if (text.size() > max_length) {
    c.error = address + ": the version document is longer than " + std::to_string(max_length) + " characters";
    return c;
  }
  if (!IsSafeVersionText(text)) {
    c.error = address + ": the version document does not hold a version";
    return c;
  }
  c.offered = std::string(text);
  if (current.empty()) {
    c.error = "the current version is not known";
    return c;
  }
  c.state = CompareVersions(current, c.offered) >= 1 ? kCheckNewer : kCheckNotNewer;
  return c;
}

}  // namespace

// Walks the larger part count and pads the shorter side with 0. For "1.0" against "1.0.1" it
// compares 1 with 1, 0 with 0, then 0 with 1, and returns 1.
int CompareVersions(std::string_view current, std::string_view offered) {
  const auto a = SplitDots(current);
  const auto b = SplitDots(offered);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const long long x = i < a.size() ? PartNumber(a[i]) : 0;
    const long long y = i < b.size() ? PartNumber(b[i]) : 0;
    if (x < y) return 1;
    if (x > y) return -1;
  }
  return 0;
}

bool IsSafeVersionText(std::string_view version) {
  // The allowed set holds no '/', and "." and ".." are refused, so a version only ever forms its
  // own name inside the package file name and address.
  if (version.empty() || version.size() > 16 || version == "." || version == "..") return false;
  for (char c : version) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string FirmwareVersionShown(std::string_view version) {
  // Takes the first character and the last two and drops anything between them. "1A05" shows as
  // "1.05", and "12" stays "12".
  if (version.size() < 3) return std::string(version);
  return std::string(version.substr(0, 1)) + "." + std::string(version.substr(version.size() - 2));
}

std::string FirmwareVersionText(uint8_t major, uint8_t minor) {
  char text[8];
  // The major byte is printed in hexadecimal without padding and the minor byte as two hexadecimal
  // digits. 0x01 0x30 gives "130" and 0x10 0x05 gives "1005". The longest result, "FFFF", plus its
  // terminator fits the eight bytes.
  std::snprintf(text, sizeof text, "%X%02X", major, minor);
  return text;
}

// All trailing slashes of base and all leading slashes of part are removed, then one '/' is put
// back. "a//" and "/b" give "a/b". An empty part still leaves a trailing '/'.
std::string JoinAddress(std::string_view base, std::string_view part) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!part.empty() && part.front() == '/') part.remove_prefix(1);
  return std::string(base) + "/" + std::string(part);
}

// Appends with no '/' of its own, so the base must already end in one.
// UpdateServiceConfig::ApplicationBase adds that '/' to a configured base.
std::string ApplicationVersionAddress(const std::string& base) { return base + "version"; }
std::string ApplicationPackageName(const std::string& version) { return "Mouse-Setup-" + version + ".zip"; }
std::string ApplicationPackageAddress(const std::string& base, const std::string& version) {
  return JoinAddress(base, ApplicationPackageName(version));
}
std::string FirmwareVersionAddress(const std::string& base) { return JoinAddress(base, "mouse/version"); }
std::string FirmwarePackageName(const std::string& version) { return "firmware-" + version + ".zip"; }
std::string FirmwareImageName(const std::string& version) { return "firmware     -" + version + ".bin"; }
std::string FirmwarePackageAddress(const std::string& base, const std::string& version) {
  return JoinAddress(base, "mouse/" + FirmwarePackageName(version));
}

// An empty base is refused before any request. http is set to kHttpFailed and the state stays at
// kCheckNotDone.
VersionCheck CheckApplication(Downloader& http, const std::string& base, const std::string& current) {
  if (base.empty()) {
    VersionCheck c;
    c.http = kHttpFailed;
    c.error = "no update address is configured";
    return c;
  }
  return Check(http, ApplicationVersionAddress(base), current, kApplicationVersionMax);
}

VersionCheck CheckFirmware(Downloader& http, const std::string& base, const std::string& current) {
  if (base.empty()) {
    VersionCheck c;
    c.http = kHttpFailed;
    c.error = "this model has no firmware address";
    return c;
  }
  return Check(http, FirmwareVersionAddress(base), current, kFirmwareVersionMax);
}

DownloadedSignature CheckDownloadedSignature(Downloader& http, const std::string& package_address,
                                             const std::string& package_file, const TrustedKeys& keys) {
  DownloadedSignature d;
  std::string signature;
  // The signature lives at the package's own address plus kSignatureSuffix, and its download is
  // bounded by kSignatureFileMax.
  const int got = http.TextRequest(package_address + kSignatureSuffix, signature, kSignatureFileMax);
  if (got != kHttpOk) {
    const long status = http.last_status();
    // A 404 or 410 means the service has no signature, which is a refusal. A response over the
    // bound cannot be a signature. Any other failure keeps the request's code in http, so
    // download_failed() is true and the caller reports a download error instead of an unsigned
    // package.
    if (status == 404 || status == 410) {
      d.signature.check = SignatureCheck::kMissing;
      d.signature.why = "the service has no signature " + package_address + kSignatureSuffix;
    } else if (http.last_too_large()) {
      d.signature.check = SignatureCheck::kNotASignature;
      d.signature.why = "the signature is larger than " + std::to_string(kSignatureFileMax) + " bytes";
    } else {
      d.http = got;
      d.error = http.last_error();
    }
    return d;
  }
  std::string package, why;
  // The package is read back from disk, bounded by kSignedPackageMax, so the signature is checked
  // against the bytes that were actually saved.
  if (ReadRegularFile(package_file, kSignedPackageMax, &package, &why) != FileReadResult::kOk) {
    d.signature.check = SignatureCheck::kUnreadable;
    d.signature.why = package_file + ": " + why;
    return d;
  }
  d.signature = VerifySignature(package, signature, keys);
  return d;
}

ApplicationDownload DownloadApplication(Downloader& http, const std::string& base, const std::string& version,
                                        const std::string& temp_folder, DownloadProgress* progress,
                                        const TrustedKeys& keys) {
  namespace fs = std::filesystem;
  ApplicationDownload d;
  d.folder = temp_folder;
  // The version is checked before it becomes part of both the file name and the address.
  if (!IsSafeVersionText(version)) {
    d.http = kHttpFailed;
    d.error = "no valid new version to download";
    return d;
  }
  std::error_code ec;
  fs::create_directories(temp_folder, ec);
  if (ec) {
    d.http = kHttpFailed;
    d.error = "cannot create " + temp_folder;
    return d;
  }
  const std::string package = (fs::path(temp_folder) / ApplicationPackageName(version)).string();
  const std::string address = ApplicationPackageAddress(base, version);
  d.http = http.FileRequest(address, package, progress);
  if (d.http != kHttpOk) {
    d.error = http.last_error();
    return d;
  }
  // Nothing of the package is unpacked before its signature is checked.
  const DownloadedSignature s = CheckDownloadedSignature(http, address, package, keys);
  // Either failure deletes the package. not_signed is set only when the signature request itself
  // worked, so a network failure is not shown as a refusal. For a refusal, d.http takes s.http,
  // which is then kHttpOk.
  if (s.download_failed() || !s.signature.valid()) {
    fs::remove(package, ec);
    d.http = s.http;
    d.not_signed = !s.download_failed();
    d.error = s.download_failed() ? s.error : std::string(kApplicationNotSigned) + " (" + s.signature.why + ")";
    return d;
  }
  // Unpacks with no needed entries and the default UnpackLimits. The archive is removed whatever
  // the result, and the entry that refused the archive, if any, is named in the error.
  const Unpacked u = UnpackArchive(package, temp_folder);
  fs::remove(package, ec);
  if (u.result != UnpackResult::kOk) {
    d.error = std::string(UnpackResultText(u.result)) + (u.entry.empty() ? "" : " (" + u.entry + ")");
    return d;
  }
  // An archive that unpacks to nothing still fails, because ok needs at least one file.
  if (u.files.empty()) {
    d.error = "the package holds no file";
    return d;
  }
  d.files = u.files;
  d.ok = true;
  return d;
}

}  // namespace rodent
