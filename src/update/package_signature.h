#pragma once
// Signed update packages. Every application and firmware package on the
// update service has a detached Ed25519 signature over its bytes beside it
// ("<package>.sig": the 64 signature bytes, nothing else). A package is used
// only when one of the keys Rodent trusts verifies it; the check runs after
// the download and before anything is unpacked or sent to the mouse.
//
// Trusted public keys, each an Ed25519 key in PEM ("-----BEGIN PUBLIC
// KEY-----", what `openssl pkey -pubout` writes):
//   <program folder>/keys/*.pem               shipped with Rodent (one key a file)
//   $XDG_CONFIG_HOME/Rodent/trusted-keys.pem  added by the user (any number of keys)
// The user's file is taken only when it is a regular file of the user's own
// that nobody else may write; otherwise it is left out and the reason is
// listed among the problems (`rodentctl diagnose` shows both).
//
// The cryptography is OpenSSL's (EVP); nothing of it is written here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rodent {

inline constexpr size_t kSignatureSize = 64;
// A signature file larger than this is not a signature (and is not downloaded whole).
inline constexpr size_t kSignatureFileMax = 1024;
inline constexpr char kSignatureSuffix[] = ".sig";
inline constexpr char kShippedKeyFolder[] = "keys/";
inline constexpr char kUserKeyFile[] = "trusted-keys.pem";

struct TrustedKey {
  std::string name;                 // the file name, and "#N" for the Nth key of the user's file
  bool shipped = false;             // from the program folder (else the user added it)
  std::array<uint8_t, 32> key{};    // the raw public key
  std::string fingerprint;          // SHA-256 of the raw key, hexadecimal
};

class TrustedKeys {
 public:
  // Every key of the program folder's keys/ and of the user's file in
  // `config_folder` (either may be empty: not looked at).
  static TrustedKeys Load(const std::string& program_folder, const std::string& config_folder);

  // Adds the Ed25519 keys of a PEM text; false when it holds none or anything
  // that is not one (the keys before the bad block are kept).
  bool AddPem(std::string_view pem, const std::string& name, bool shipped, std::string* why = nullptr);

  const std::vector<TrustedKey>& keys() const { return keys_; }
  // Files that were meant to hold keys but could not be used, one line each.
  const std::vector<std::string>& problems() const { return problems_; }
  bool empty() const { return keys_.empty(); }

 private:
  void LoadFile(const std::string& path, const std::string& name, bool shipped, bool check_owner);

  std::vector<TrustedKey> keys_;
  std::vector<std::string> problems_;
};

enum class SignatureCheck {
  kValid,
  kMissing,        // no signature file
  kNotASignature,  // empty, of another size, or too large
  kUntrusted,      // no trusted key verifies it: another key signed, or the package changed since
  kNoTrustedKeys,  // Rodent trusts no key at all
  kUnreadable,     // the package itself could not be read
};

struct SignatureResult {
  SignatureCheck check = SignatureCheck::kMissing;
  std::string key;   // the name of the key that verified the package
  std::string why;   // one line when not kValid
  bool valid() const { return check == SignatureCheck::kValid; }
};

// Checks a package's bytes against the signature bytes.
SignatureResult VerifySignature(std::string_view package, std::string_view signature, const TrustedKeys& keys);

// The package file and "<package>.sig" beside it (or `signature_file` when given).
SignatureResult VerifyPackageFile(const std::string& package, const TrustedKeys& keys,
                                  const std::string& signature_file = {});

// The largest package that is read for its check.
inline constexpr size_t kSignedPackageMax = 64 * 1024 * 1024;

}  // namespace rodent
