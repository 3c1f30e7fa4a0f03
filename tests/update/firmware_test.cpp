// The firmware upgrade against the emulated boot loader: the reports byte for
// byte, the pauses, the progress values, and every way it can fail, each
// reported as a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "emulator/emulator.h"
#include "http_server.h"
#include "test_key.h"
#include "update/firmware_upgrade.h"
#include "update/update_check.h"
#include "zip_maker.h"

using namespace rodent;
using namespace rodent::test;

namespace {

// One call of the progress sink. The defaulted equality lets whole sequences be compared with
// EXPECT_EQ.
struct Shown {
  int percent;
  TextId text;
  bool operator==(const Shown&) const = default;
};

// Keeps every progress call in order, so a test can compare the full sequence, clear it between
// attempts, or search it for the done text.
struct Recorder : FirmwareProgress {
  std::vector<Shown> shown;
  void OnFirmwareProgress(int percent, TextId text) override { shown.push_back({percent, text}); }
};

std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> image(size);
  // The byte pattern differs from one byte to the next, so a chunk stored at the wrong offset or
  // sent twice shows up in the byte comparisons.
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 37 + 11);
  return image;
}

// The expected report, written out from the layout: bytes not named are 0xFF.
std::vector<uint8_t> Expected(uint8_t b2, std::vector<std::pair<size_t, std::vector<uint8_t>>> blocks, uint8_t b4 = 0xFF) {
  std::vector<uint8_t> r(64, 0xFF);
  r[0] = 0x05;
  r[1] = 0x02;
  // b2 is 0x02 for the start and end reports. For a data report the cases pass 20 times its block
  // count, so 60 for a full report.
  r[2] = b2;
  r[3] = 0x00;
  r[4] = b4;
  for (size_t k = 0; k < blocks.size(); ++k) {
    uint8_t* b = r.data() + 4 + 20 * k;
    // Each block holds the chunk index (low byte first) and 16 data bytes padded with 0xFF. Then
    // comes the CRC over those 18 bytes, low byte first. Example: chunk 6 of a 100-byte image
    // carries 4 data bytes and 12 bytes of 0xFF.
    b[0] = static_cast<uint8_t>(blocks[k].first);
    b[1] = static_cast<uint8_t>(blocks[k].first >> 8);
    for (size_t i = 0; i < 16; ++i) b[2 + i] = i < blocks[k].second.size() ? blocks[k].second[i] : 0xFF;
    const uint16_t crc = rodent::Crc16Modbus(b, 18);  // the boot loader's own CRC routine
    b[18] = static_cast<uint8_t>(crc);
    b[19] = static_cast<uint8_t>(crc >> 8);
  }
  return r;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& image, size_t chunk) {
  // Example: for a 100-byte image, chunk 6 runs from 96 to min(100, 112) = 100, giving four bytes.
  // Chunks before it give 16.
  const size_t from = chunk * 16;
  const size_t to = std::min(image.size(), from + 16);
  return {image.begin() + static_cast<long>(from), image.begin() + static_cast<long>(to)};
}

class FirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The emulated mouse is attached by cable already in upgrade mode, so the boot loader
    // interface exists before each test body runs.
    mouse = emu.AddModel(Swift8kModel(), {.cable = true, .upgrade_mode = true});
    ASSERT_GE(mouse, 0);
    // Starts the write log empty so that BootWrites counts only what the test itself causes.
    emu.ClearWrites(mouse, Link::kCable);
  }
  FirmwareResult Flash(const std::vector<uint8_t>& image) {
    // Each call builds a fresh upgrader, so a second Flash in one test starts from a new object.
    // The fixture's Recorder still collects progress across calls unless a test clears it.
    FirmwareUpgrader upgrader(emu.Backend(), clock);
    return upgrader.Write(0x1209, 0x5A03, image, &progress);
  }
  // Reports that reached the boot loader interface (written or failed).
  std::vector<WrittenReport> BootWrites() {
    std::vector<WrittenReport> w;
    for (auto& r : emu.Writes(mouse, Link::kCable)) {
      // Only writes addressed to the boot loader interface's path are kept. Writes to other
      // interfaces of the same cable link are skipped.
      if (r.path == emu.Path(mouse, Link::kCable, kBootLoaderInterface)) w.push_back(r);
    }
    return w;
  }

  FakeClock clock;
  // The emulator takes the clock in its constructor, so clock must be declared above it: members
  // are built in declaration order.
  Emulator emu{clock};
  int mouse = -1;
  Recorder progress;
};

}  // namespace

TEST_F(FirmwareTest, ReportsByteForByte) {
  // The start and end reports carry no data blocks. They differ only in byte 2 and byte 4.
  const auto start = Expected(0x02, {}, 0x01);
  const auto end = Expected(0x06, {}, 0x02);
  struct Case {
    size_t size;
    std::vector<std::vector<std::pair<size_t, size_t>>> reports;  // (chunk, bytes) per sub-block
    std::vector<Shown> progress;
  };
  // A data report holds up to three 16-byte chunks, so 100 bytes give reports of 3, 3 and 1
  // chunks, the last chunk 4 bytes long. Progress entries appear once per full three-chunk report:
  // 96 and 100 bytes have two, 48 and 49 have one, 200 has four, and images under 48 bytes have
  // none.
  const Case cases[] = {
      {96, {{{0, 16}, {1, 16}, {2, 16}}, {{3, 16}, {4, 16}, {5, 16}}}, {{55, kTextFirmwareWriting}, {100, kTextFirmwareWriting}}},
      {100, {{{0, 16}, {1, 16}, {2, 16}}, {{3, 16}, {4, 16}, {5, 16}}, {{6, 4}}}, {{55, kTextFirmwareWriting}, {100, kTextFirmwareWriting}}},
      {30, {{{0, 16}, {1, 14}}}, {}},
      {16, {{{0, 16}}}, {}},
      {47, {{{0, 16}, {1, 16}, {2, 15}}}, {}},
      {48, {{{0, 16}, {1, 16}, {2, 16}}}, {{100, kTextFirmwareWriting}}},
      {49, {{{0, 16}, {1, 16}, {2, 16}}, {{3, 1}}}, {{100, kTextFirmwareWriting}}},
      {200, {{{0, 16}, {1, 16}, {2, 16}}, {{3, 16}, {4, 16}, {5, 16}}, {{6, 16}, {7, 16}, {8, 16}},
             {{9, 16}, {10, 16}, {11, 16}}, {{12, 8}}},
       {{32, kTextFirmwareWriting}, {55, kTextFirmwareWriting}, {77, kTextFirmwareWriting}, {100, kTextFirmwareWriting}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The log and the progress are reset for each case, because all cases flash the same emulated
    // mouse.
    emu.ClearWrites(mouse, Link::kCable);
    progress.shown.clear();
    const auto image = Image(c.size);
    ASSERT_EQ(Flash(image), FirmwareResult::kDone);
    std::vector<std::vector<uint8_t>> expected{start};
    for (const auto& report : c.reports) {
      std::vector<std::pair<size_t, std::vector<uint8_t>>> blocks;
      for (const auto& [chunk, bytes] : report) {
        blocks.push_back({chunk, Slice(image, chunk)});
        // Checks the table's byte counts against Slice, so a wrong row fails here rather than only
        // in the report comparison.
        EXPECT_EQ(blocks.back().second.size(), bytes);
      }
      expected.push_back(Expected(static_cast<uint8_t>(20 * blocks.size()), blocks));
    }
    expected.push_back(end);
    const auto writes = BootWrites();
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i].data, expected[i]) << "report " << i;
    EXPECT_EQ(progress.shown, c.progress);
    const BootLoaderState s = emu.BootLoader(mouse);
    EXPECT_TRUE(s.finished);
    // Zero CRC errors means the boot loader accepted the CRC of every block it was sent.
    EXPECT_EQ(s.crc_errors, 0);
    const auto assembled = emu.BootLoader(mouse).image;
    // The boot loader stores whole 16-byte chunks: 100 bytes round up to 112, 200 to 208. Only the
    // first c.size bytes are compared with the image.
    ASSERT_EQ(assembled.size(), (c.size + 15) / 16 * 16);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), assembled.begin()));
  }
}

TEST_F(FirmwareTest, PausesOnlyAfterTheFirstTwoDataReports) {
  // 192 bytes make exactly four full data reports of three chunks each.
  ASSERT_EQ(Flash(Image(48 * 4)), FirmwareResult::kDone);
  const auto w = BootWrites();
  ASSERT_EQ(w.size(), 6u);  // start, four data reports, end
  // Times come from the FakeClock, so the gaps are exact. There is 10 ms after the first and after
  // the second data report, and none after the third or before the end report.
  EXPECT_EQ(w[2].time_ms - w[1].time_ms, 10);
  EXPECT_EQ(w[3].time_ms - w[2].time_ms, 10);
  EXPECT_EQ(w[4].time_ms - w[3].time_ms, 0);
  EXPECT_EQ(w[5].time_ms - w[4].time_ms, 0);
}

TEST_F(FirmwareTest, ImagesTheMouseCannotTakeAreRefusedBeforeTheStart) {
  EXPECT_EQ(Flash({}), FirmwareResult::kImageEmpty);
  // An image one byte over kFirmwareImageMax is refused. Only its size matters here, since its
  // content is all zeros.
  EXPECT_EQ(Flash(std::vector<uint8_t>(kFirmwareImageMax + 1, 0)), FirmwareResult::kImageTooLarge);
  FirmwareUpgrader upgrader(emu.Backend(), clock);
  // The extra argument, 64, is below the 100-byte image, so this image meets the same refusal.
  EXPECT_EQ(upgrader.Write(0x1209, 0x5A03, Image(100), &progress, 64), FirmwareResult::kImageTooLarge);
  // All three refusals come before any report reaches the boot loader and before any progress is
  // shown.
  EXPECT_TRUE(BootWrites().empty());
  EXPECT_TRUE(progress.shown.empty());
}

TEST_F(FirmwareTest, NoUpgradeInterfaceNoReport) {
  // In upgrade mode exactly one upgrade interface is listed, with product id 0x5A03. Leaving
  // upgrade mode removes it.
  ASSERT_EQ(UpgradeInterfaces(emu.Backend()).size(), 1u);
  EXPECT_EQ(UpgradeInterfaces(emu.Backend())[0].product_id, 0x5A03);
  emu.LeaveUpgradeMode(mouse);
  EXPECT_TRUE(UpgradeInterfaces(emu.Backend()).empty());
  EXPECT_EQ(Flash(Image(96)), FirmwareResult::kNoInterface);
  FirmwareUpgrader other(emu.Backend(), clock);
  EXPECT_TRUE(emu.EnterUpgradeMode(mouse, Link::kCable));
  // With the interface back, a request for a different product id still finds none, so presence
  // alone is not enough.
  EXPECT_EQ(other.Write(0x1209, 0x5A01, Image(96), &progress), FirmwareResult::kNoInterface);  // another product
  EXPECT_TRUE(BootWrites().empty());
  EXPECT_TRUE(progress.shown.empty());
}

TEST_F(FirmwareTest, AStartThatFailsSendsNoData) {
  FaultPlan plan;
  // Under this plan the start report fails twice. The upgrader then stops without sending a data
  // report.
  plan.fail_writes = -1;
  emu.SetFaults(mouse, Link::kCable, plan);
  EXPECT_EQ(Flash(Image(96)), FirmwareResult::kStartFailed);
  const auto w = BootWrites();
  ASSERT_EQ(w.size(), 2u);  // the start report and its one repetition
  EXPECT_EQ(w[0].data, Expected(0x02, {}, 0x01));
  EXPECT_EQ(w[1].data, w[0].data);
  // The boot loader never recorded a start.
  EXPECT_FALSE(emu.BootLoader(mouse).started);
  EXPECT_TRUE(progress.shown.empty());
}

TEST_F(FirmwareTest, AWriteThatFailsOnceIsRepeated) {
  FaultPlan plan;
  // One failed write is absorbed by repeating it. The transfer still finishes, with 100 bytes
  // stored as 112.
  plan.fail_writes = 1;
  emu.SetFaults(mouse, Link::kCable, plan);
  const auto image = Image(100);
  EXPECT_EQ(Flash(image), FirmwareResult::kDone);
  EXPECT_EQ(emu.BootLoader(mouse).image.size(), 112u);
}

TEST_F(FirmwareTest, ARefusedChunkEndsInAReportedFailure) {
  const auto image = Image(200);
  // Chunks 6 to 8 travel in the third data report of a 200-byte image.
  emu.CorruptBootLoaderChunk(mouse, 7);  // in the third data report
  EXPECT_EQ(Flash(image), FirmwareResult::kChunkRefused);
  const BootLoaderState s = emu.BootLoader(mouse);
  EXPECT_EQ(s.crc_errors, 1);
  EXPECT_FALSE(s.finished);  // no end report: the mouse stays in its boot loader
  EXPECT_TRUE(emu.BootLoader(mouse).started);
  // A 0x06 in byte 2 marks the end report, so none was sent after the refusal.
  for (const auto& w : BootWrites()) EXPECT_NE(w.data[2], 0x06);
  EXPECT_TRUE(std::none_of(progress.shown.begin(), progress.shown.end(),
                           [](const Shown& v) { return v.text == kTextFirmwareDone; }));
  // After this result the caller has to assume the mouse may still be in its boot loader.
  EXPECT_TRUE(MayBeInBootLoader(FirmwareResult::kChunkRefused));

  // The next attempt starts over and succeeds.
  progress.shown.clear();
  // A retry with the same image finishes, and the boot loader stores all 200 bytes rounded up to
  // 208.
  EXPECT_EQ(Flash(image), FirmwareResult::kDone);
  EXPECT_TRUE(emu.BootLoader(mouse).finished);
  EXPECT_EQ(emu.BootLoader(mouse).image.size(), 208u);
}

TEST_F(FirmwareTest, ARefusalOfTheLastShortReportIsSeen) {
  // The last report of a 100-byte image holds only chunk 6. Its refusal must be noticed even
  // though no data report follows it.
  emu.CorruptBootLoaderChunk(mouse, 6);  // the short report of a 100-byte image
  EXPECT_EQ(Flash(Image(100)), FirmwareResult::kChunkRefused);
  EXPECT_FALSE(emu.BootLoader(mouse).finished);
}

TEST_F(FirmwareTest, UnplugMidTransfer) {
  // 200 bytes: the start, five data reports, the end (seven writes).
  struct Case {
    int vanish_after;
    FirmwareResult result;
  };
  // vanish_after counts writes from the start report. After 1 the result is kStartFailed. After 2,
  // 4 or 6 the device goes before the end report of the seven, and the result is kTransferStopped.
  for (const Case& c : {Case{1, FirmwareResult::kStartFailed}, Case{2, FirmwareResult::kTransferStopped},
                        Case{4, FirmwareResult::kTransferStopped}, Case{6, FirmwareResult::kTransferStopped}}) {
    SCOPED_TRACE(c.vanish_after);
    // Each case builds its own clock and emulator, so no case inherits an earlier case's faults or
    // vanished device.
    FakeClock c_clock;
    Emulator e{c_clock};
    const int m = e.AddModel(Swift8kModel(), {.cable = true, .upgrade_mode = true});
    FaultPlan plan;
    plan.vanish_after_writes = c.vanish_after;
    e.SetFaults(m, Link::kCable, plan);
    Recorder shown;
    FirmwareUpgrader upgrader(e.Backend(), c_clock);
    EXPECT_EQ(upgrader.Write(0x1209, 0x5A03, Image(200), &shown), c.result);
    EXPECT_FALSE(e.BootLoader(m).finished);
    EXPECT_TRUE(std::none_of(shown.shown.begin(), shown.shown.end(),
                             [](const Shown& s) { return s.text == kTextFirmwareDone; }));
  }
}

TEST_F(FirmwareTest, TheMouseRestartingAfterTheEndReportIsTheExpectedEnd) {
  FaultPlan plan;
  plan.vanish_after_writes = 7;  // the end report reached the boot loader, then the device left
  emu.SetFaults(mouse, Link::kCable, plan);
  // Losing the device only after all seven writes counts as done, since the end report was
  // delivered.
  EXPECT_EQ(Flash(Image(200)), FirmwareResult::kDone);
  EXPECT_TRUE(emu.BootLoader(mouse).finished);
}

TEST_F(FirmwareTest, WholeUpdateFromTheService) {
  TestServer server;
  TempFolder dir;
  const auto image = Image(1000);
  const std::string zip = dir.str() + "firmware-131.zip";
  TestKey key;
  // Each package signed, as the service publishes them.
  auto publish = [&](const std::string& version, const std::string& file) {
    const std::string bytes = ReadWhole(file);
    server.Set("/fw/rs8k/mouse/firmware-" + version + ".zip", bytes);
    server.Set("/fw/rs8k/mouse/firmware-" + version + ".zip.sig", key.Sign(bytes));
  };
  // Package 131 holds the whole test image. Package 132 holds an entry under another name with
  // text content, and package 133 holds an empty image.
  ASSERT_TRUE(MakeZip(zip, {{"firmware     -131.bin", std::string(image.begin(), image.end())}}));
  publish("131", zip);
  ASSERT_TRUE(MakeZip(dir.str() + "firmware-132.zip", {{"firmware-132.bin", "one space short"}}));
  publish("132", dir.str() + "firmware-132.zip");
  ASSERT_TRUE(MakeZip(dir.str() + "firmware-133.zip", {{"firmware     -133.bin", ""}}));
  publish("133", dir.str() + "firmware-133.zip");

  Downloader http;
  FirmwareJob job;
  ASSERT_TRUE(job.keys.AddPem(key.PublicPem(), "test", true));
  job.base = server.Url("/fw/rs8k");
  job.version = "131";
  // The work folder lies inside the temp folder and must be gone after the run, as checked below.
  job.work_folder = dir.str() + "temp/firmware";
  job.vid = 0x1209;
  job.pid = 0x5A03;
  FirmwareOutcome o = RunFirmwareUpdate(http, emu.Backend(), clock, job, &progress);
  ASSERT_EQ(o.result, FirmwareResult::kDone) << o.detail;
  ASSERT_GE(progress.shown.size(), 5u);
  // The first values cover download and preparation before any flashing. The last is 100 with the
  // done text.
  EXPECT_EQ(progress.shown[0], (Shown{5, kTextFirmwareDownloading}));
  EXPECT_EQ(progress.shown[1], (Shown{7, kTextFirmwarePreparing}));
  EXPECT_EQ(progress.shown[2], (Shown{10, kTextFirmwarePreparing}));
  EXPECT_EQ(progress.shown.back(), (Shown{100, kTextFirmwareDone}));
  const auto assembled = emu.BootLoader(mouse).image;
  EXPECT_TRUE(std::equal(image.begin(), image.end(), assembled.begin()));
  EXPECT_FALSE(std::filesystem::exists(job.work_folder));  // nothing left behind

  struct Case {
    const char* version;
    FirmwareResult result;
  };
  // 130 is never published, so its download fails. 132 is fetched but rejected as unusable, and
  // 133 yields an empty image. "../1" must fail at the download. No case reaches the boot loader.
  for (const Case& c : {Case{"130", FirmwareResult::kDownloadFailed}, Case{"132", FirmwareResult::kPackageUnusable},
                        Case{"133", FirmwareResult::kImageEmpty}, Case{"../1", FirmwareResult::kDownloadFailed}}) {
    SCOPED_TRACE(c.version);
    emu.ClearWrites(mouse, Link::kCable);
    progress.shown.clear();
    job.version = c.version;
    o = RunFirmwareUpdate(http, emu.Backend(), clock, job, &progress);
    EXPECT_EQ(o.result, c.result);
    EXPECT_TRUE(BootWrites().empty());
    // Whatever is shown last after a failure is never the done text.
    EXPECT_NE(progress.shown.back().text, kTextFirmwareDone);
  }

  // A local package: the version comes from its name, the signature lies beside it.
  emu.ClearWrites(mouse, Link::kCable);
  // With the version cleared and package_file set, the local package is used. Its signature is
  // written beside it as the zip name plus ".sig".
  job.version.clear();
  job.package_file = zip;
  std::ofstream(zip + ".sig", std::ios::binary) << key.Sign(ReadWhole(zip));
  o = RunFirmwareUpdate(http, emu.Backend(), clock, job, &progress);
  EXPECT_EQ(o.result, FirmwareResult::kDone) << o.detail;
  // The local package is kept after a successful flash, unlike the work folder.
  EXPECT_TRUE(std::filesystem::exists(zip));  // the user's file stays
}
