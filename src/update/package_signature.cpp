/*
 * Loads trusted Ed25519 public keys from PEM files and checks detached package signatures against
 * them through OpenSSL's EVP calls. Load reads the shipped keys first, in sorted file order, and
 * then the user's file, which LoadFile admits only after an owner and permission check. AddPem
 * parses each text and keeps each distinct raw key. VerifyPackageFile reads the signature and the
 * package under their size bounds and passes the bytes to VerifySignature, which tries the keys in
 * stored order.
 */
#include "update/package_signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/file_read.h"

namespace rodent {

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeyFileMax = 64 * 1024;

// These deleters free the OpenSSL objects on every early return in Verifies and AddPem.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Writes two lower-case digits per byte, high nibble first: byte 0x3A gives "3a", so 32 bytes give
// 64 characters.
std::string Hex(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 0xF];
  }
  return out;
}

// Gives an empty string if the digest call fails.
std::string Fingerprint(const std::array<uint8_t, 32>& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return Hex(digest, size);
}

// Builds a key from the 32 raw bytes and runs one-shot verification over the whole package.
// Ed25519 takes no separate digest, so the md argument is null. Any setup failure counts as not
// verifying.
bool Verifies(const TrustedKey& trusted, std::string_view package, std::string_view signature) {
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, trusted.key.data(), trusted.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                  signature.size(), reinterpret_cast<const unsigned char*>(package.data()),
                                  package.size());
  // A failed check leaves entries on OpenSSL's error queue, and clearing them keeps a later,
  // unrelated OpenSSL call from seeing them.
  ERR_clear_error();
  return ok == 1;
}

}  // namespace

// Reads keys from the memory BIO until a read fails, then counts "-----BEGIN " markers to tell a
// clean end from a block that gave no key. A non-Ed25519 key or an unreadable raw key returns
// false at once, and the keys accepted before it stay.
bool TrustedKeys::AddPem(std::string_view pem, const std::string& name, bool shipped, std::string* why) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return false;
  int found = 0;
  bool bad = false;
  for (;;) {
    Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
      // The end of the text, or a block that is not a public key: every
      // "-----BEGIN" must have given a key.
      size_t blocks = 0;
      for (size_t at = pem.find("-----BEGIN "); at != std::string_view::npos; at = pem.find("-----BEGIN ", at + 1)) {
        ++blocks;
      }
      // Example: two BEGIN blocks and one parsed key, such as a key followed by a certificate,
      // makes the text bad.
      bad = found == 0 || static_cast<size_t>(found) < blocks;
      ERR_clear_error();
      break;
    }
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
      if (why) *why = "holds a key that is not an Ed25519 key";
      return false;
    }
    TrustedKey k;
    size_t size = k.key.size();
    // `size` goes in as the buffer length (32) and comes back as the key length. Any other length
    // is refused, so k.key is always fully written.
    if (EVP_PKEY_get_raw_public_key(key.get(), k.key.data(), &size) != 1 || size != k.key.size()) {
      if (why) *why = "holds an unreadable key";
      return false;
    }
    ++found;
    // `found` counts before duplicates are dropped, so the second key of the user's file is named
    // "trusted-keys.pem #2" even if the first was skipped.
    k.name = shipped ? name : name + " #" + std::to_string(found);
    k.shipped = shipped;
    k.fingerprint = Fingerprint(k.key);
    // A key already held keeps its first entry and name.
    const bool known = std::any_of(keys_.begin(), keys_.end(), [&](const TrustedKey& t) { return t.key == k.key; });
    if (!known) keys_.push_back(std::move(k));
  }
  if (bad && why) *why = found == 0 ? "holds no PEM public key" : "holds a block that is not a public key";
  return !bad;
}

// lstat does not follow links, so a symlink fails S_ISREG and is refused. If lstat itself fails,
// the owner check is skipped and reading goes ahead.
void TrustedKeys::LoadFile(const std::string& path, const std::string& name, bool shipped, bool check_owner) {
  struct stat st {};
  if (check_owner && ::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      problems_.push_back(path + ": not a regular file; its keys are not trusted");
      return;
    }
    // Example: mode 0664 is refused for its group-write bit, while 0644 owned by the effective
    // user passes.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      problems_.push_back(path + ": others may change it (it must be yours and writable by you only, "
                                 "chmod 644); its keys are not trusted");
      return;
    }
  }
  std::string text, why;
  if (ReadRegularFile(path, kKeyFileMax, &text, &why) != FileReadResult::kOk) {
    problems_.push_back(path + ": " + why);
    return;
  }
  if (!AddPem(text, name, shipped, &why)) problems_.push_back(path + ": " + why);
}

// Sorting makes the load order, and so which name a duplicated key keeps, independent of the
// directory listing. An absent keys folder yields no shipped keys and no problem entry.
TrustedKeys TrustedKeys::Load(const std::string& program_folder, const std::string& config_folder) {
  TrustedKeys t;
  if (!program_folder.empty()) {
    const fs::path folder = fs::path(program_folder) / kShippedKeyFolder;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".pem") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) t.LoadFile(f.string(), f.filename().string(), true, false);
  }
  if (!config_folder.empty()) {
    const std::string user = (fs::path(config_folder) / kUserKeyFile).string();
    std::error_code ec;
    // The status is taken without following links, so a dangling symlink still reaches LoadFile
    // and is listed as a problem.
    if (fs::symlink_status(user, ec).type() != fs::file_type::not_found) {
      t.LoadFile(user, kUserKeyFile, false, true);
    }
  }
  return t;
}

SignatureResult VerifySignature(std::string_view package, std::string_view signature, const TrustedKeys& keys) {
  SignatureResult r;
  // The size is checked before any key, so a 63-byte file is kNotASignature even when no key is
  // installed.
  if (signature.size() != kSignatureSize) {
    r.check = SignatureCheck::kNotASignature;
    r.why = signature.empty() ? "the signature file is empty"
                              : "the signature file holds " + std::to_string(signature.size()) + " bytes, not " +
                                    std::to_string(kSignatureSize);
    return r;
  }
  if (keys.empty()) {
    r.check = SignatureCheck::kNoTrustedKeys;
    r.why = "no trusted key is installed";
    return r;
  }
  for (const TrustedKey& k : keys.keys()) {
    if (Verifies(k, package, signature)) {
      r.check = SignatureCheck::kValid;
      r.key = k.name;
      return r;
    }
  }
  r.check = SignatureCheck::kUntrusted;
  r.why = "no trusted key verifies the signature (signed by another key, or changed since)";
  return r;
}

SignatureResult VerifyPackageFile(const std::string& package, const TrustedKeys& keys,
                                  const std::string& signature_file) {
  SignatureResult r;
  const std::string sig_path = signature_file.empty() ? package + kSignatureSuffix : signature_file;
  std::string signature, why;
  // Only an absent file is kMissing; a file that is too large or fails to read in any other way
  // counts as kNotASignature.
  switch (ReadRegularFile(sig_path, kSignatureFileMax, &signature, &why)) {
    case FileReadResult::kOk: break;
    case FileReadResult::kMissing:
      r.check = SignatureCheck::kMissing;
      r.why = "no signature " + sig_path;
      return r;
    case FileReadResult::kTooLarge:
      r.check = SignatureCheck::kNotASignature;
      r.why = "the signature file is larger than " + std::to_string(kSignatureFileMax) + " bytes";
      return r;
    default:
      r.check = SignatureCheck::kNotASignature;
      r.why = sig_path + ": " + why;
      return r;
  }
  std::string bytes;
  // The whole package is read into memory, up to kSignedPackageMax bytes.
  if (ReadRegularFile(package, kSignedPackageMax, &bytes, &why) != FileReadResult::kOk) {
    r.check = SignatureCheck::kUnreadable;
    r.why = package + ": " + why;
    return r;
  }
  return VerifySignature(bytes, signature, keys);
}

}  // namespace rodent
