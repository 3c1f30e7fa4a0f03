#pragma once
// The firmware upgrade: the image goes to the mouse's boot loader, a HID
// interface of the same vendor and product id with usage page 0xFFEF and usage
// 0, in 64-byte output reports (report ID 0x05; bytes not named are 0xFF):
//
//   start  05 02 02 00 01
//   data   05 02 <20 x sub-blocks> 00, then sub-block k (0..2) at 4 + 20k:
//          chunk number (u16 LE, the index of the 16-byte chunk in the image),
//          16 image bytes (a short last chunk padded with 0xFF), CRC-16/MODBUS
//          (u16 LE) over those 18 bytes
//   end    05 02 06 00 02
//
// The boot loader answers a report with 05 02 <byte 2> <status>; status 0
// accepts it. Answers are read whenever they are there (never waited for while
// the transfer runs); a refusal ends the upgrade as failed.
//
// Sound behaviour beyond the plain protocol: an image that is empty or larger
// than 16-bit chunk numbers can address is refused before the start report; a
// failure is reported with its own result and never as done; after a failed
// transfer no end report is sent, so the mouse stays in its boot loader and the
// upgrade can be run again.
#include "common/texts.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "protocol/command_report.h"
#include "platform/hid_backend.h"
#include "update/http_client.h"
#include "update/package_signature.h"

namespace rodent {

// Texts of the firmware progress window (language text numbers).
inline constexpr TextId kTextFirmwareDownloading = text::kDownloading;
inline constexpr TextId kTextFirmwarePreparing = text::kPreparing;
inline constexpr TextId kTextFirmwareWriting = text::kWriting;
inline constexpr TextId kTextFirmwareDone = text::kUpgradeDone;

// 65536 chunks of 16 bytes: what the chunk numbers can address.
inline constexpr size_t kFirmwareImageMax = 65536 * 16;
inline constexpr uint16_t kFirmwareUsagePage = 0xFFEF;

enum class FirmwareResult {
  kDone,
  kCancelled,         // the download was cancelled
  kDownloadFailed,
  kPackageUnusable,   // not unpacked, or the image is not in it
  kNotSigned,         // no valid signature by a trusted key: refused before unpacking
  kImageUnreadable,
  kImageEmpty,
  kImageTooLarge,
  kNoInterface,       // no upgrade interface of this mouse opened
  kStartFailed,       // the start report could not be sent or was refused
  kTransferStopped,   // a data report could not be sent (the mouse went away)
  kChunkRefused,      // the boot loader refused a data report
  kEndFailed,         // the end report could not be sent or was refused
};

// One line for a result.
const char* FirmwareResultText(FirmwareResult result);
// The refusal of a package without a valid signature, as rodentctl prints it.
inline constexpr char kFirmwareNotSigned[] =
    "the firmware package is not signed by a key Rodent trusts: nothing was written to the mouse";

// True for the failures after which the mouse may be left in its boot loader.
bool MayBeInBootLoader(FirmwareResult result);

// The firmware progress window: percentage and text number (590 to 593).
// Download progress (0..100) arrives through DownloadProgress.
class FirmwareProgress : public DownloadProgress {
 public:
  virtual void OnFirmwareProgress(int percent, TextId text_id) = 0;
  void OnDownloadProgress(int) override {}
};

// CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001, no final XOR.
uint16_t FirmwareCrc16(const uint8_t* data, size_t length);

UpgradeReport FirmwareStartReport();
UpgradeReport FirmwareEndReport();
// A data report with `blocks` (1..3) sub-blocks from chunk `first_chunk` on.
UpgradeReport FirmwareDataReport(const std::vector<uint8_t>& image, size_t first_chunk, size_t blocks);

// Every upgrade interface (usage page 0xFFEF, usage 0) of the machine, in
// enumeration order: a mouse that shows one without answering commands was left
// in its boot loader, and the upgrade can be offered again.
std::vector<HidDeviceInfo> UpgradeInterfaces(HidBackend& backend);

// Writes an image through the upgrade interface of the mouse with this vendor
// and product id.
class FirmwareUpgrader {
 public:
  FirmwareUpgrader(HidBackend& backend, Clock& clock) : backend_(backend), clock_(clock) {}

  FirmwareResult Write(int vid, int pid, const std::vector<uint8_t>& image, FirmwareProgress* progress,
                       size_t max_image = kFirmwareImageMax);

  // Reports written and answers seen by the last Write (for rodentctl's summary).
  int reports_sent() const { return reports_sent_; }
  int answers_seen() const { return answers_seen_; }

  static constexpr int kRetryPauseMs = 3;
  static constexpr int kAnswerPauseMs = 5;
  static constexpr int kAnswerTimeoutMs = 1000;
  static constexpr int kFirstReportsPauseMs = 10;

 private:
  enum class Sent { kOk, kFailed, kRefused };
  // One report: written once; when that fails, written again after 3 ms and
  // one answer read (1000 ms) after 5 ms more; success then needs both.
  Sent Send(HidHandle& handle, UpgradeReport report);
  // Takes the answers that are already there; false when one refused its report.
  bool TakeAnswers(HidHandle& handle, int timeout_ms, uint8_t until_kind = 0);
  bool CheckAnswer(const uint8_t* data, int length);

  HidBackend& backend_;
  Clock& clock_;
  int reports_sent_ = 0;
  int answers_seen_ = 0;
  bool refused_ = false;
  bool gone_ = false;     // the upgrade interface went away
  bool written_ = false;  // the last Send's report reached the interface
  bool end_answered_ = false;
};

// The whole firmware update: the package from the service (or a local file),
// its signature checked (the service's "<package>.sig", or the local file's
// "<file>.sig" beside it), unpacked into `work_folder` (emptied first), the
// image read, and only then the mouse asked into its boot loader and written.
// A package without a valid signature ends as kNotSigned: nothing of it is
// unpacked and nothing reaches the mouse.
struct FirmwareJob {
  std::string base;           // firmware base address (with version)
  std::string version;        // the new firmware version
  std::string package_file;   // when set: this local package instead of a download
  std::string work_folder;    // a folder of its own, emptied before and after
  int vid = 0;
  int pid = 0;
  TrustedKeys keys;           // the keys whose signature is taken
  // A developer's own unsigned local package: the check is skipped (the caller
  // says so loudly). Never for a download.
  bool skip_signature = false;
  // Called once the image is verified and read, just before the first report
  // (the emulated mice enter their boot loader here; a real one shows it itself).
  std::function<void()> before_write;
};

struct FirmwareOutcome {
  FirmwareResult result = FirmwareResult::kDownloadFailed;
  std::string detail;  // more of the cause (address, entry), may be empty
  size_t image_size = 0;
  std::vector<uint8_t> image;  // the image as read from the package
  std::string signed_by;       // the trusted key that verified the package
};

FirmwareOutcome RunFirmwareUpdate(Downloader& http, HidBackend& backend, Clock& clock, const FirmwareJob& job,
                                  FirmwareProgress* progress);

}  // namespace rodent
