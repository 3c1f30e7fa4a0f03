/*
 * Builds the 64-byte upgrade reports, sends them to the mouse's boot loader over HID, and runs the
 * whole update from package to written image. RunFirmwareUpdate gets a package in one of two ways:
 * it downloads it and checks its signature, or it verifies a local file and copies it into the
 * work folder. It then unpacks the package, reads the image into memory and hands it to
 * FirmwareUpgrader::Write. Write resets its per-run state, opens the matching upgrade interface,
 * drops stale input, and sends the start, data and end reports through Send. Send collects answers
 * through TakeAnswers and CheckAnswer, whose shared flags (refused_, gone_, written_,
 * end_answered_) decide the FirmwareResult.
 */
#include "update/firmware_upgrade.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "common/file_read.h"
#include "update/unzip.h"
#include "update/update_check.h"

namespace rodent {

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kReportId = 0x05;
constexpr uint8_t kChannel = 0x02;
constexpr uint8_t kKindStart = 0x02;
constexpr uint8_t kKindEnd = 0x06;
// A data report carries up to three 20-byte sub-blocks: 2 chunk-number bytes, 16 image bytes and 2
// CRC bytes, so 4 + 3 * 20 fills the 64-byte report exactly.
constexpr size_t kChunk = 16;
constexpr size_t kSubBlock = 20;
constexpr size_t kChunksPerReport = 3;
constexpr size_t kBytesPerReport = kChunk * kChunksPerReport;  // 48

// Every byte is 0xFF except report ID, channel and the zero status byte 3; callers set the kind in
// byte 2, and sub-block positions a data report leaves unused stay 0xFF.
UpgradeReport Blank() {
  UpgradeReport r;
  r.fill(0xFF);
  r[0] = kReportId;
  r[1] = kChannel;
  r[3] = 0x00;
  return r;
}

}  // namespace

// Each byte is XORed into the low byte, then eight right shifts follow, with 0xA001 XORed in
// whenever the bit shifted out was 1; zero length returns 0xFFFF unchanged.
uint16_t FirmwareCrc16(const uint8_t* data, size_t length) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

UpgradeReport FirmwareStartReport() {
  UpgradeReport r = Blank();
  r[2] = kKindStart;
  r[4] = 0x01;
  return r;
}

UpgradeReport FirmwareEndReport() {
  UpgradeReport r = Blank();
  r[2] = kKindEnd;
  r[4] = 0x02;
  return r;
}

UpgradeReport FirmwareDataReport(const std::vector<uint8_t>& image, size_t first_chunk, size_t blocks) {
  UpgradeReport r = Blank();
  // Zero becomes one sub-block and anything above three becomes three, so writes never run past
  // byte 63.
  blocks = std::clamp<size_t>(blocks, 1, kChunksPerReport);
  // Byte 2 is the payload length, e.g. 60 for a full report, 20 for one sub-block.
  r[2] = static_cast<uint8_t>(kSubBlock * blocks);
  for (size_t k = 0; k < blocks; ++k) {
    // Sub-blocks start at 4, 24 and 44; the last one ends at byte 63.
    uint8_t* b = r.data() + 4 + kSubBlock * k;
    const size_t chunk = first_chunk + k;
    // Little-endian, low 16 bits only: chunk 300 gives 0x2C, 0x01; Write's size limit keeps every
    // chunk number below 65536.
    b[0] = static_cast<uint8_t>(chunk & 0xFF);
    b[1] = static_cast<uint8_t>((chunk >> 8) & 0xFF);
    for (size_t i = 0; i < kChunk; ++i) {
      const size_t at = chunk * kChunk + i;
      // Positions past the image end are padded: for a 50-byte image, chunk 3 holds bytes 48 and
      // 49 followed by fourteen 0xFF.
      b[2 + i] = at < image.size() ? image[at] : 0xFF;
    }
    const uint16_t crc = FirmwareCrc16(b, 2 + kChunk);  // chunk number and data, padding included
    b[18] = static_cast<uint8_t>(crc & 0xFF);
    b[19] = static_cast<uint8_t>(crc >> 8);
  }
  return r;
}

const char* FirmwareResultText(FirmwareResult result) {
  switch (result) {
    case FirmwareResult::kDone: return "the firmware was written";
    case FirmwareResult::kCancelled: return "the firmware download was cancelled";
    case FirmwareResult::kDownloadFailed: return "the firmware package could not be downloaded";
    case FirmwareResult::kPackageUnusable: return "the firmware package is unusable";
    case FirmwareResult::kNotSigned: return kFirmwareNotSigned;
    case FirmwareResult::kImageUnreadable: return "the firmware image could not be read";
    case FirmwareResult::kImageEmpty: return "the firmware image is empty";
    case FirmwareResult::kImageTooLarge: return "the firmware image is larger than the mouse accepts";
    case FirmwareResult::kNoInterface: return "the mouse's upgrade interface was not found";
    case FirmwareResult::kStartFailed: return "the mouse did not accept the start of the upgrade";
    case FirmwareResult::kTransferStopped: return "the transfer to the mouse stopped (was it unplugged?)";
    case FirmwareResult::kChunkRefused: return "the mouse refused part of the firmware image";
    case FirmwareResult::kEndFailed: return "the mouse did not accept the end of the upgrade";
  }
  // Reached only for a value outside the enumerators, since every enumerator returns inside the
  // switch.
  return "unknown";
}

// These four are the results Write gives once it has tried the start report, so the boot loader
// may have been entered without an accepted end report.
bool MayBeInBootLoader(FirmwareResult result) {
  return result == FirmwareResult::kTransferStopped || result == FirmwareResult::kChunkRefused ||
         result == FirmwareResult::kEndFailed || result == FirmwareResult::kStartFailed;
}

std::vector<HidDeviceInfo> UpgradeInterfaces(HidBackend& backend) {
  std::vector<HidDeviceInfo> found;
  for (const auto& info : backend.Enumerate()) {
    // Only vendor and product are unchecked here; Write matches them against each entry.
    if (info.usage_page == kFirmwareUsagePage && info.usage == 0) found.push_back(info);
  }
  return found;
}

// --- The transfer ---------------------------------------------------------------------

bool FirmwareUpgrader::CheckAnswer(const uint8_t* data, int length) {
  // Reports that are too short or carry another report ID or channel are skipped without counting
  // as a refusal.
  if (length < 4 || data[0] != kReportId || data[1] != kChannel) return true;  // not an answer of ours
  // The count tells Write later whether this boot loader answers at all, and so whether the end
  // must be confirmed.
  ++answers_seen_;
  // Set before the status check, so a refused end answer still marks the end as answered and
  // failed_end reports kEndFailed rather than kChunkRefused.
  if (data[2] == kKindEnd) end_answered_ = true;
  if (data[3] != 0x00) {
    // Stays set for the rest of Write; every later failure path reads it to choose between refusal
    // and disappearance.
    refused_ = true;
    return false;
  }
  return true;
}

// With until_kind 0 it returns true at the first empty read, which drains only what is queued.
// With a kind it keeps reading until an answer of that kind arrives or the deadline passes; a
// timeout also returns true, so callers check end_answered_.
bool FirmwareUpgrader::TakeAnswers(HidHandle& handle, int timeout_ms, uint8_t until_kind) {
  const int64_t deadline = clock_.NowMs() + timeout_ms;
  for (;;) {
    uint8_t answer[kUpgradeReportSize] = {0};
    const int64_t left = deadline - clock_.NowMs();
    // Remaining time is clamped to 0, so a passed deadline turns the read into a non-blocking one.
    const int n = handle.Read(answer, sizeof answer, static_cast<int>(std::max<int64_t>(left, 0)));
    if (n < 0) {
      // A read error means the interface went away; Write treats this as success only after the
      // end report.
      gone_ = true;
      return false;
    }
    if (n == 0) {
      // left was measured before the read, so an empty read after the deadline ends the wait
      // instead of looping again.
      if (until_kind == 0 || left <= 0) return true;
      continue;
    }
    if (!CheckAnswer(answer, n)) return false;
    if (until_kind != 0 && n > 2 && answer[0] == kReportId && answer[2] == until_kind) return true;
  }
}

FirmwareUpgrader::Sent FirmwareUpgrader::Send(HidHandle& handle, UpgradeReport report) {
  // Counts every report attempted, including ones whose write fails.
  ++reports_sent_;
  // Cleared first so written_ always describes only this report.
  written_ = false;
  if (handle.Write(report.data(), report.size()) > 0) {
    written_ = true;
    // Whatever the boot loader has answered so far, without waiting.
    if (!TakeAnswers(handle, 0)) return refused_ ? Sent::kRefused : Sent::kFailed;
    return Sent::kOk;
  }
  // Fallback when the first write fails: pause 3 ms, write again, wait 5 ms, then block up to 1000
  // ms for one answer.
  clock_.SleepMs(kRetryPauseMs);
  const int again = handle.Write(report.data(), report.size());
  written_ = again > 0;
  clock_.SleepMs(kAnswerPauseMs);
  // The report parameter is taken by value, so its buffer doubles as the answer buffer.
  const int got = handle.Read(report.data(), report.size(), kAnswerTimeoutMs);
  if (got < 0) gone_ = true;
  // A refusing answer decides the result even when the second write failed.
  if (got > 0 && !CheckAnswer(report.data(), got)) return Sent::kRefused;
  // A report that never reached the boot loader is not a success, whatever the read brings.
  return again > 0 && got > 0 ? Sent::kOk : Sent::kFailed;
}

FirmwareResult FirmwareUpgrader::Write(int vid, int pid, const std::vector<uint8_t>& image,
                                       FirmwareProgress* progress, size_t max_image) {
  // All counters and flags are reset so they describe only this call, which lets one upgrader run
  // Write again.
  reports_sent_ = 0;
  answers_seen_ = 0;
  refused_ = false;
  gone_ = false;
  end_answered_ = false;
  if (image.empty()) return FirmwareResult::kImageEmpty;
  // The limit is the smaller of the caller's and 1,048,576 bytes (65536 chunks of 16), which keeps
  // chunk numbers within 16 bits.
  if (image.size() > std::min(max_image, kFirmwareImageMax)) return FirmwareResult::kImageTooLarge;

  std::unique_ptr<HidHandle> handle;
  // The first interface with this vendor and product id that opens is used; ones that fail to open
  // are passed over.
  for (const auto& info : UpgradeInterfaces(backend_)) {
    if (info.vendor_id != vid || info.product_id != pid) continue;
    handle = backend_.Open(info.path);
    if (handle) break;
  }
  if (!handle) return FirmwareResult::kNoInterface;
  // Answers left over from an earlier attempt are not ours.
  uint8_t stale[kUpgradeReportSize];
  // Non-blocking reads drop at most 64 pending reports, so old answers are neither counted nor
  // taken as refusals.
  for (int i = 0; i < 64 && handle->Read(stale, sizeof stale, 0) > 0; ++i) {
  }

  if (Send(*handle, FirmwareStartReport()) != Sent::kOk) return FirmwareResult::kStartFailed;

  // Example: 1000 bytes give 20 full reports (960 bytes, chunks 0 to 59); the 40 left need 3
  // sub-blocks (chunks 60 to 62), the last holding 8 image bytes and 8 pads.
  const size_t n = image.size();
  const size_t full_reports = n / kBytesPerReport;
  size_t chunk = 0;
  size_t offset = 0;
  int accumulator = 0;
  for (size_t count = 0; count < full_reports; ++count) {
    const Sent sent = Send(*handle, FirmwareDataReport(image, chunk, kChunksPerReport));
    if (sent == Sent::kRefused) return FirmwareResult::kChunkRefused;
    if (sent != Sent::kOk) return FirmwareResult::kTransferStopped;
    // Only the first two data reports get the extra 10 ms pause.
    if (count < 2) clock_.SleepMs(kFirstReportsPauseMs);
    chunk += kChunksPerReport;
    offset += kBytesPerReport;
    // Adding 90 per report and dividing by the report count runs the percentage from 10 to 100:
    // with 20 reports the first shows 14 and the last 100; the remainder report posts nothing.
    accumulator += 90;
    if (progress) {
      progress->OnFirmwareProgress(10 + accumulator / static_cast<int>(full_reports), kTextFirmwareWriting);
    }
  }
  const size_t rest = n - offset;
  if (rest > 0) {
    // Rounds up: rest is below 48, so blocks is 1 to 3.
    const size_t blocks = (rest + kChunk - 1) / kChunk;
    const Sent sent = Send(*handle, FirmwareDataReport(image, chunk, blocks));
    if (sent == Sent::kRefused) return FirmwareResult::kChunkRefused;
    if (sent != Sent::kOk) return FirmwareResult::kTransferStopped;
  }

  // A refusal of the last reports may still be on its way: look before the end.
  if (!TakeAnswers(*handle, 0)) return refused_ ? FirmwareResult::kChunkRefused : FirmwareResult::kTransferStopped;
  // After the end report the mouse may restart into its new firmware at once:
  // the upgrade interface going away then is the expected end, not a failure.
  auto failed_end = [&]() {
    // A refusal that came with the end answer is an end failure; any earlier refusal was of a data
    // report.
    if (refused_) return end_answered_ ? FirmwareResult::kEndFailed : FirmwareResult::kChunkRefused;
    return FirmwareResult::kEndFailed;
  };
  const Sent end = Send(*handle, FirmwareEndReport());
  if (end == Sent::kRefused) return failed_end();
  // If the end report was written and the interface then vanished, the mouse restarted into its
  // new firmware, so this counts as done.
  if (end == Sent::kFailed) return written_ && gone_ ? FirmwareResult::kDone : failed_end();
  // A boot loader that answers confirms the end; one that never answered is taken at its word.
  if (answers_seen_ > 0 && !end_answered_) {
    // Losing the interface while waiting, with no refusal, is the restart and counts as done.
    if (!TakeAnswers(*handle, kAnswerTimeoutMs, kKindEnd)) return gone_ && !refused_ ? FirmwareResult::kDone : failed_end();
    if (!end_answered_) return FirmwareResult::kEndFailed;
  }
  if (refused_) return failed_end();
  return FirmwareResult::kDone;
}

// --- The whole update -----------------------------------------------------------------

namespace {

// Errors are ignored through ec; a folder that cannot be created surfaces later when the package
// is written or unpacked.
void EmptyFolder(const std::string& folder) {
  std::error_code ec;
  if (!folder.empty()) fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // True only when both the write and the flush succeed; the file is truncated first.
  return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
}

// "firmware-<v>.zip" -> "<v>".
std::string VersionFromPackageName(const std::string& path) {
  // Case-sensitive: "firmware-1.2.zip" gives "1.2", while "firmware-.zip" and names with other
  // ends give "".
  const std::string name = fs::path(path).filename().string();
  const std::string head = "firmware-";
  const std::string tail = ".zip";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return {};
  }
  return name.substr(head.size(), name.size() - head.size() - tail.size());
}

}  // namespace

FirmwareOutcome RunFirmwareUpdate(Downloader& http, HidBackend& backend, Clock& clock, const FirmwareJob& job,
                                  FirmwareProgress* progress) {
  FirmwareOutcome out;
  auto show = [&](int percent, TextId text) {
    if (progress) progress->OnFirmwareProgress(percent, text);
  };
  // The downloading text is shown only when a download will happen.
  if (job.package_file.empty()) show(5, kTextFirmwareDownloading);
  // Refused before anything on disk is touched, since the folder is emptied and later removed
  // whole.
  if (job.work_folder.empty()) {
    out.result = FirmwareResult::kPackageUnusable;
    out.detail = "no work folder";
    return out;
  }
  EmptyFolder(job.work_folder);
  // The destructor removes the work folder on every return, including success, after the image has
  // been read into memory.
  struct Cleanup {
    std::string folder;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } cleanup{job.work_folder};

  std::string version = job.version;
  std::string package = job.package_file;
  if (package.empty()) {
    // The version must pass IsSafeVersionText before it forms the file name and the address.
    if (!IsSafeVersionText(version)) {
      out.result = FirmwareResult::kDownloadFailed;
      out.detail = "no valid new firmware version";
      return out;
    }
    package = (fs::path(job.work_folder) / FirmwarePackageName(version)).string();
    const std::string address = FirmwarePackageAddress(job.base, version);
    const int got = http.FileRequest(address, package, progress);
    if (got != kHttpOk) {
      // A cancel during the download keeps its own result rather than a download failure.
      out.result = got == kHttpCancelled ? FirmwareResult::kCancelled : FirmwareResult::kDownloadFailed;
      out.detail = http.last_error();
      return out;
    }
    const DownloadedSignature s = CheckDownloadedSignature(http, address, package, job.keys);
    if (s.download_failed()) {
      out.result = s.http == kHttpCancelled ? FirmwareResult::kCancelled : FirmwareResult::kDownloadFailed;
      out.detail = s.error;
      return out;
    }
    if (!s.signature.valid()) {
      out.result = FirmwareResult::kNotSigned;
      out.detail = s.signature.why;
      return out;
    }
    // Recorded only once the signature is valid; the local branch below leaves it empty when the
    // check is skipped.
    out.signed_by = s.signature.key;
  } else {
    // The bytes that were checked are the bytes unpacked: a copy in the work
    // folder, so that the file cannot change between the check and the use.
    if (version.empty()) version = VersionFromPackageName(package);
    std::string bytes, why;
    // The whole package is read into memory up to kSignedPackageMax; the signature is checked over
    // these bytes.
    if (ReadRegularFile(package, kSignedPackageMax, &bytes, &why) != FileReadResult::kOk) {
      out.result = FirmwareResult::kPackageUnusable;
      out.detail = package + ": " + why;
      return out;
    }
    if (!job.skip_signature) {
      std::string signature;
      const std::string sig_path = package + kSignatureSuffix;
      SignatureResult s;
      switch (ReadRegularFile(sig_path, kSignatureFileMax, &signature, &why)) {
        case FileReadResult::kOk: s = VerifySignature(bytes, signature, job.keys); break;
        // A missing signature file gets its own message, other read failures carry the reason.
        case FileReadResult::kMissing: s.why = "no signature " + sig_path; break;
        default: s.why = sig_path + ": " + why; break;
      }
      if (!s.valid()) {
        out.result = FirmwareResult::kNotSigned;
        out.detail = s.why;
        return out;
      }
      out.signed_by = s.key;
    }
    package = (fs::path(job.work_folder) / "package.zip").string();
    if (!WriteWhole(package, bytes)) {
      out.result = FirmwareResult::kPackageUnusable;
      out.detail = "cannot write " + package;
      return out;
    }
  }

  show(7, kTextFirmwarePreparing);
  const std::string unpack_folder = (fs::path(job.work_folder) / "image").string();
  std::vector<std::string> needed;
  // With a known version, the unpacker is told which image must be present; with none, nothing is
  // demanded.
  if (!version.empty()) needed.push_back(FirmwareImageName(version));
  const Unpacked u = UnpackArchive(package, unpack_folder, needed);
  if (u.result != UnpackResult::kOk) {
    out.result = FirmwareResult::kPackageUnusable;
    out.detail = std::string(UnpackResultText(u.result)) + (u.entry.empty() ? "" : " (" + u.entry + ")");
    return out;
  }
  std::string image_name = version.empty() ? std::string() : FirmwareImageName(version);
  if (image_name.empty()) {
    // A local package without a version in its name: its one image file.
    const std::string prefix = FirmwareImageName("");
    const std::string suffix = ".bin";
    for (const auto& f : u.files) {
      // The empty-version image name minus its last four characters is the common start. A file
      // matches when it begins with that start, ends in ".bin", and is longer than the
      // empty-version name.
      const std::string base = prefix.substr(0, prefix.size() - suffix.size());
      if (f.size() > prefix.size() && f.compare(0, base.size(), base) == 0 &&
          f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0) {
        if (!image_name.empty()) {
          // A second match clears the name, so a package with two candidate images is refused
          // rather than one being guessed.
          image_name.clear();
          break;
        }
        image_name = f;
      }
    }
    if (image_name.empty()) {
      out.result = FirmwareResult::kPackageUnusable;
      out.detail = "no single firmware image in the package";
      return out;
    }
  }

  const fs::path image_path = fs::path(unpack_folder) / image_name;
  std::error_code ec;
  // The size is checked before reading, so an empty or oversized image is refused without
  // allocating for it.
  const auto size = fs::file_size(image_path, ec);
  if (ec) {
    out.result = FirmwareResult::kImageUnreadable;
    return out;
  }
  out.image_size = static_cast<size_t>(size);
  if (size == 0) {
    out.result = FirmwareResult::kImageEmpty;
    return out;
  }
  if (size > kFirmwareImageMax) {
    out.result = FirmwareResult::kImageTooLarge;
    return out;
  }
  std::vector<uint8_t> image(static_cast<size_t>(size));
  {
    std::ifstream in(image_path, std::ios::binary);
    // A short read counts as unreadable, so the vector never holds partly filled data.
    if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()))) {
      out.result = FirmwareResult::kImageUnreadable;
      return out;
    }
  }
  show(10, kTextFirmwarePreparing);

  // The hook runs only after the image has been verified and read, just before Write opens the
  // interface.
  if (job.before_write) job.before_write();
  FirmwareUpgrader upgrader(backend, clock);
  out.result = upgrader.Write(job.vid, job.pid, image, progress);
  // The image is returned whatever the result.
  out.image = std::move(image);
  // 100 is shown only on success; failures leave the last percentage.
  if (out.result == FirmwareResult::kDone) show(100, kTextFirmwareDone);
  return out;
}

}  // namespace rodent
