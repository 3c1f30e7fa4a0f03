#pragma once
// Signing keys made by the tests (never shipped, never stored): an Ed25519
// key pair from OpenSSL, its public half as PEM for a trusted-keys file, and
// detached signatures as the update service publishes them.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace rodent::test {

class TestKey {
 public:
  TestKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1) EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~TestKey() { EVP_PKEY_free(key_); }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  // "-----BEGIN PUBLIC KEY-----..." as `openssl pkey -pubout` writes it.
  std::string PublicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string pem;
    if (bio && PEM_write_bio_PUBKEY(bio, key_) == 1) {
      char* data = nullptr;
      const long size = BIO_get_mem_data(bio, &data);
      pem.assign(data, static_cast<size_t>(size));
    }
    BIO_free(bio);
    return pem;
  }

  // The 64 signature bytes over `message`.
  std::string Sign(const std::string& message) const {
    std::string signature(64, '\0');
    size_t size = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_) == 1 &&
                    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? signature.substr(0, size) : std::string();
  }

  // Writes the public half as the user's trusted-keys file of `config_folder`
  // (appended: a file may hold several keys), readable by all, writable by the user only.
  void TrustIn(const std::string& config_folder) const {
    namespace fs = std::filesystem;
    fs::create_directories(config_folder);
    const fs::path file = fs::path(config_folder) / "trusted-keys.pem";
    std::ofstream(file, std::ios::binary | std::ios::app) << PublicPem();
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

}  // namespace rodent::test
