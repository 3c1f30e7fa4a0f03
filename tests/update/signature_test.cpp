// Signed packages: the keys Rodent trusts (shipped and the user's file), the
// check of a signature, and the firmware update that refuses every package
// without a valid signature before the mouse is asked into its boot loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>

#include "emulator/emulator.h"
#include "http_server.h"
#include "platform/paths.h"
#include "test_key.h"
#include "tls_server.h"
#include "update/firmware_upgrade.h"
#include "update/package_signature.h"
#include "update/update_check.h"
#include "zip_maker.h"

using namespace rodent;
using namespace rodent::test;

namespace {

namespace fs = std::filesystem;

// Builds a fixed, varied byte string so that every byte position differs from its neighbours: byte
// i is i*37+11 cut to a char, so i=0 gives 11, i=1 gives 48, and i=7 gives 270, which wraps to 14.
std::string Image(size_t size) {
  std::string image(size, '\0');
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<char>(i * 37 + 11);
  return image;
}

// An Ed25519 key the tests do not sign with: another curve's key is no key to trust.
std::string P256PublicPem() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  // BIO_get_mem_data returns a pointer into the BIO's own buffer, so the string must copy those
  // bytes before BIO_free releases them.
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

}  // namespace

// Shipped keys are loaded first with a config folder that holds no user file. The same folder then
// receives two user keys, and the second load must keep the shipped ones in front.
TEST(TrustedKeys, TheShippedKeysAndTheUsersFile) {
  TempFolder config;
  // Tests run in build/bin, beside a copy of data/ with its keys/.
  TrustedKeys shipped = TrustedKeys::Load(ProgramFolder(), config.str());
  ASSERT_GE(shipped.keys().size(), 2u) << "more than one key ships, so that one can replace another";
  for (const TrustedKey& k : shipped.keys()) {
    EXPECT_TRUE(k.shipped) << k.name;
    // Every fingerprint, shipped or not, has the same fixed length of 64 characters.
    EXPECT_EQ(k.fingerprint.size(), 64u);
  }
  EXPECT_TRUE(shipped.problems().empty());

  // The user's file: two keys in one file, added after the shipped ones.
  TestKey first, second;
  // TrustIn appends, so both public keys end up in one trusted-keys.pem, and each call sets the
  // file back to owner-writable only.
  first.TrustIn(config.str());
  second.TrustIn(config.str());
  TrustedKeys all = TrustedKeys::Load(ProgramFolder(), config.str());
  ASSERT_EQ(all.keys().size(), shipped.keys().size() + 2);
  // User keys follow all shipped ones and are named after the file plus their position counting
  // from 1, so index shipped.size() holds "trusted-keys.pem #1".
  EXPECT_EQ(all.keys()[shipped.keys().size()].name, "trusted-keys.pem #1");
  EXPECT_FALSE(all.keys().back().shipped);
  EXPECT_TRUE(all.problems().empty());
  // Verifying with the second key of the file shows that every key in a multi-key file is read,
  // not just the first.
  EXPECT_TRUE(VerifySignature("package", second.Sign("package"), all).valid());
}

// Each case writes one good key and then spoils the file in one way. The load must then trust no
// key at all and report exactly one problem whose text names the fault.
TEST(TrustedKeys, AUserFileThatIsNotSoundTrustsNothing) {
  TestKey key;
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> spoil;
    const char* problem;
  } cases[] = {
      {"writable by others",
       [](const fs::path& f) { fs::permissions(f, fs::perms::others_write, fs::perm_options::add); },
       "others may change it"},
      {"writable by the group",
       [](const fs::path& f) { fs::permissions(f, fs::perms::group_write, fs::perm_options::add); },
       "others may change it"},
      {"not PEM", [](const fs::path& f) { std::ofstream(f) << "ssh-ed25519 AAAA... me@home\n"; },
       "holds no PEM public key"},
      {"another kind of key", [](const fs::path& f) { std::ofstream(f) << P256PublicPem(); },
       "not an Ed25519 key"},
      {"a folder",
       [](const fs::path& f) {
         // The file is replaced by a folder of the same name, so the load meets a path that exists
         // but cannot be read as a file.
         fs::remove(f);
         fs::create_directory(f);
       },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh config folder so one case's spoiled file cannot leak into the next;
    // the shared TestKey only signs.
    TempFolder config;
    key.TrustIn(config.str());
    c.spoil(config.path() / kUserKeyFile);
    // An empty program folder means no shipped keys, so keys.empty() reflects the user's file
    // alone.
    const TrustedKeys keys = TrustedKeys::Load("", config.str());
    EXPECT_TRUE(keys.empty());
    ASSERT_EQ(keys.problems().size(), 1u);
    EXPECT_NE(keys.problems()[0].find(c.problem), std::string::npos) << keys.problems()[0];
    // Even the key that was written before the file was spoiled verifies nothing: a faulty file
    // disables all of its keys.
    EXPECT_FALSE(VerifySignature("package", key.Sign("package"), keys).valid());
  }
}

TEST(VerifySignature, OnlyATrustedKeyOverTheSameBytes) {
  TestKey trusted, second, stranger;
  TrustedKeys keys;
  ASSERT_TRUE(keys.AddPem(trusted.PublicPem(), "first", true));
  ASSERT_TRUE(keys.AddPem(second.PublicPem(), "second", true));
  const std::string package = Image(5000);
  std::string changed = package;
  // Flips the lowest bit of byte 2500, the middle of the 5000-byte package, after the good
  // signature was made over the original.
  changed[2500] ^= 0x01;
  const std::string good = trusted.Sign(package);
  // Length alone separates kNotASignature from kUntrusted. Inputs of 0, 63 or 65 bytes are
  // rejected as malformed, while any 64 bytes, even 64 letters 'A', are checked against the keys
  // and fail as kUntrusted. r.key names the matching key only for kValid.
  struct Case {
    const char* name;
    std::string package;
    std::string signature;
    SignatureCheck check;
    const char* key;
  } cases[] = {
      {"good", package, good, SignatureCheck::kValid, "first"},
      {"the second trusted key", package, second.Sign(package), SignatureCheck::kValid, "second"},
      {"an untrusted key", package, stranger.Sign(package), SignatureCheck::kUntrusted, ""},
      {"one byte changed after signing", changed, good, SignatureCheck::kUntrusted, ""},
      {"the signature of another package", package, trusted.Sign(changed), SignatureCheck::kUntrusted, ""},
      {"one signature bit changed", package, std::string(good).replace(0, 1, 1, static_cast<char>(good[0] ^ 0x80)),
       SignatureCheck::kUntrusted, ""},
      {"empty", package, "", SignatureCheck::kNotASignature, ""},
      {"one byte short", package, good.substr(0, 63), SignatureCheck::kNotASignature, ""},
      {"one byte more", package, good + "\n", SignatureCheck::kNotASignature, ""},
      {"text of the right size", package, std::string(64, 'A'), SignatureCheck::kUntrusted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SignatureResult r = VerifySignature(c.package, c.signature, keys);
    EXPECT_EQ(r.check, c.check) << r.why;
    EXPECT_EQ(r.key, c.key);
    // A failure always carries a reason and a success never does, so why is empty exactly when the
    // result is valid.
    EXPECT_EQ(r.why.empty(), r.valid());
  }
  // A good signature against an empty key set yields kNoTrustedKeys, not kUntrusted.
  EXPECT_EQ(VerifySignature(package, good, TrustedKeys{}).check, SignatureCheck::kNoTrustedKeys);
}

// The whole firmware update against a service on 127.0.0.1 and the emulated
// mouse, which starts in its firmware and enters its boot loader only when the
// update asks it to, just before the first report.
class SignedFirmwareTest : public ::testing::Test {
 protected:
  // Adds a cabled emulated mouse, trusts two keys and zips image_ under its odd entry name. The
  // zip is served where the job's base "/fw" and version 131 lead; each test sets the ".sig" reply
  // itself.
  void SetUp() override {
    mouse_ = emu_.AddModel(Swift8kModel(), {.cable = true});
    ASSERT_GE(mouse_, 0);
    ASSERT_TRUE(trusted_keys_.AddPem(trusted_.PublicPem(), "test", true));
    ASSERT_TRUE(trusted_keys_.AddPem(second_.PublicPem(), "test-2", true));
    ASSERT_TRUE(MakeZip(dir_.str() + "made.zip", {{"firmware     -131.bin", image_}}));
    // package_ holds the exact served bytes, so a signature made over package_ matches what the
    // update downloads.
    package_ = ReadWhole(dir_.str() + "made.zip");
    server_.Set("/fw/mouse/firmware-131.zip", package_);
  }

  // Returns a fresh job on each call, so a test that edits its copy leaves later calls unaffected.
  FirmwareJob Job() {
    FirmwareJob job;
    job.base = server_.Url("/fw");
    job.version = "131";
    job.work_folder = dir_.str() + "work";
    job.vid = 0x1209;
    job.pid = 0x5A03;
    job.keys = trusted_keys_;
    // The only step that moves the emulated mouse into its boot loader; whether it ran is what
    // ExpectMouseUntouched detects.
    job.before_write = [this] { emu_.EnterUpgradeMode(mouse_, Link::kCable); };
    return job;
  }

  // Nothing reached the boot loader, and the mouse still runs its firmware.
  void ExpectMouseUntouched() {
    const std::string boot = emu_.Path(mouse_, Link::kCable, kBootLoaderInterface);
    for (const WrittenReport& w : emu_.Writes(mouse_, Link::kCable)) EXPECT_NE(w.path, boot);
    const BootLoaderState s = emu_.BootLoader(mouse_);
    EXPECT_FALSE(s.started);
    EXPECT_EQ(s.data_reports, 0);
    // With no upgrade interfaces on the backend, before_write never ran.
    EXPECT_TRUE(UpgradeInterfaces(emu_.Backend()).empty()) << "the mouse was put into its boot loader";
    // The work folder must not exist, so a refused update leaves nothing on disk.
    EXPECT_FALSE(fs::exists(dir_.str() + "work"));
  }

  // clock_ is declared before emu_ because members are built in declaration order, and emu_ takes
  // the clock in its initializer.
  FakeClock clock_;
  Emulator emu_{clock_};
  int mouse_ = -1;
  TestServer server_;
  TempFolder dir_;
  TestKey trusted_, second_, stranger_;
  TrustedKeys trusted_keys_;
  const std::string image_ = Image(1000);
  std::string package_;
};

TEST_F(SignedFirmwareTest, EveryPackageWithoutAValidSignatureIsRefusedBeforeTheBootLoader) {
  std::string changed = package_;
  // Changes one bit in the middle of the zip. The trusted signature in that case still covers the
  // original bytes, so it no longer matches what is served.
  changed[changed.size() / 2] ^= 0x01;
  struct Case {
    const char* name;
    std::string package;
    Reply signature;
  } cases[] = {
      {"no signature", package_, Reply{404, "not found\n"}},
      {"an untrusted key", package_, Reply{200, stranger_.Sign(package_)}},
      {"one byte changed after signing", changed, Reply{200, trusted_.Sign(package_)}},
      {"an empty signature file", package_, Reply{200, ""}},
      {"a huge signature file", package_, Reply{200, std::string(4 * 1024 * 1024, 'x')}},
      {"not a signature", package_, Reply{200, "this is not a signature\n"}},
      {"a signature of the right size that is none", package_, Reply{200, std::string(64, '\0')}},
  };
  // Each case replaces both served replies, including a 4 MiB signature file, so nothing from an
  // earlier case remains. The mouse is checked after every refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Set("/fw/mouse/firmware-131.zip", c.package);
    server_.Set("/fw/mouse/firmware-131.zip.sig", c.signature);
    Downloader http;
    const FirmwareOutcome o = RunFirmwareUpdate(http, emu_.Backend(), clock_, Job(), nullptr);
    EXPECT_EQ(o.result, FirmwareResult::kNotSigned) << o.detail;
    EXPECT_FALSE(o.detail.empty());
    // A refused package hands back no firmware image.
    EXPECT_TRUE(o.image.empty());
    ExpectMouseUntouched();
  }
  EXPECT_STREQ(FirmwareResultText(FirmwareResult::kNotSigned),
               "the firmware package is not signed by a key Rodent trusts: nothing was written to the mouse");
}

TEST_F(SignedFirmwareTest, ASignedPackageUpgradesAsBeforeWithEitherTrustedKey) {
  for (TestKey* key : {&trusted_, &second_}) {
    // The previous pass left the mouse in its boot loader; leaving upgrade mode restarts each pass
    // from the firmware.
    emu_.LeaveUpgradeMode(mouse_);
    server_.Set("/fw/mouse/firmware-131.zip.sig", key->Sign(package_));
    Downloader http;
    const FirmwareOutcome o = RunFirmwareUpdate(http, emu_.Backend(), clock_, Job(), nullptr);
    ASSERT_EQ(o.result, FirmwareResult::kDone) << o.detail;
    EXPECT_EQ(o.signed_by, key == &trusted_ ? "test" : "test-2");
    const BootLoaderState s = emu_.BootLoader(mouse_);
    EXPECT_TRUE(s.finished);
    // Only a prefix is compared: the boot loader's image must begin with image_, since it may hold
    // more bytes.
    EXPECT_EQ(std::string(s.image.begin(), s.image.begin() + static_cast<long>(image_.size())), image_);
  }
}

// A package read from disk takes its signature only from the same path plus ".sig"; the version is
// cleared so nothing is fetched by version.
TEST_F(SignedFirmwareTest, ALocalPackageIsCheckedWithTheSignatureBesideIt) {
  const std::string file = dir_.str() + "firmware-131.zip";
  std::ofstream(file, std::ios::binary) << package_;
  FirmwareJob job = Job();
  job.version.clear();
  job.package_file = file;
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool skip;
    FirmwareResult result;
  } cases[] = {
      {"no signature file", [&] { fs::remove(file + ".sig"); }, false, FirmwareResult::kNotSigned},
      {"an untrusted key", [&] { std::ofstream(file + ".sig", std::ios::binary) << stranger_.Sign(package_); }, false,
       FirmwareResult::kNotSigned},
      {"a huge signature file",
       [&] { std::ofstream(file + ".sig", std::ios::binary) << std::string(64 * 1024, 's'); }, false,
       FirmwareResult::kNotSigned},
      {"the signature a folder",
       [&] {
         fs::remove(file + ".sig");
         fs::create_directory(file + ".sig");
       },
       false, FirmwareResult::kNotSigned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Every listed case keeps the check on; skipping is tried once after the loop.
    job.skip_signature = c.skip;
    Downloader http;
    const FirmwareOutcome o = RunFirmwareUpdate(http, emu_.Backend(), clock_, job, nullptr);
    EXPECT_EQ(o.result, c.result) << o.detail;
    ExpectMouseUntouched();
  }
  // Without any signature file, the skipped check must still succeed on its own.
  fs::remove(file + ".sig");
  // A developer's own image, with the check skipped on purpose.
  job.skip_signature = true;
  Downloader http;
  FirmwareOutcome o = RunFirmwareUpdate(http, emu_.Backend(), clock_, job, nullptr);
  EXPECT_EQ(o.result, FirmwareResult::kDone) << o.detail;
  // An empty signed_by marks an update that no key vouched for.
  EXPECT_TRUE(o.signed_by.empty());
  // And a signed one, the usual way.
  emu_.LeaveUpgradeMode(mouse_);
  std::ofstream(file + ".sig", std::ios::binary) << trusted_.Sign(package_);
  job.skip_signature = false;
  o = RunFirmwareUpdate(http, emu_.Backend(), clock_, job, nullptr);
  EXPECT_EQ(o.result, FirmwareResult::kDone) << o.detail;
  EXPECT_EQ(o.signed_by, "test");
  EXPECT_TRUE(fs::exists(file));  // the user's file stays
}

// Both cases are refused at the address level: the result is kDownloadFailed, and the detail names
// the reason.
TEST_F(SignedFirmwareTest, AddressesThatAreRefusedFetchNothing) {
  TlsTestServer tls;
  tls.Set("/fw/mouse/version", "131");
  // The package's address answers over https but sends the client to plain http
  // (on the loopback interface, where the signed package lies).
  tls.Set("/fw/mouse/firmware-131.zip", Reply{302, "", server_.Url("/fw/mouse/firmware-131.zip")});
  // The signature on the plain server is valid, so only the address policy can refuse the update.
  server_.Set("/fw/mouse/firmware-131.zip.sig", trusted_.Sign(package_));
  struct Case {
    const char* name;
    std::string base;
    const char* why;
  } cases[] = {
      {"an https address redirected to http", tls.Url("/fw"), "from https to"},
      {"a plain http address that is not loopback", "http://192.0.2.1/fw", "plain http is refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Downloader http;
    // Trusting the test CA lets the handshake succeed, so the refusal in the first case comes from
    // the redirect, not from TLS.
    http.SetCaFile(tls.CaFile());
    FirmwareJob job = Job();
    job.base = c.base;
    const FirmwareOutcome o = RunFirmwareUpdate(http, emu_.Backend(), clock_, job, nullptr);
    EXPECT_EQ(o.result, FirmwareResult::kDownloadFailed);
    EXPECT_NE(o.detail.find(c.why), std::string::npos) << o.detail;
    ExpectMouseUntouched();
  }
  // The plain server logged no request for the package, so the redirect was refused before it was
  // followed.
  const auto asked = server_.Requests();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/fw/mouse/firmware-131.zip"), 0);
}
