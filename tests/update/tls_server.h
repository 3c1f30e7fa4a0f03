#pragma once
// An https server on 127.0.0.1 for the update tests: a certificate made at
// start for the address 127.0.0.1 (written to CaFile(), which the client
// trusts instead of the system's authorities: its verification stays on),
// fixed answers by path, redirects (no stalls).
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/temp_folder.h"
#include "update/http_server.h"

namespace rodent::test {

class TlsTestServer final : public LoopbackServer {
 public:
  TlsTestServer() {
    MakeCertificate();
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, cert_);
    SSL_CTX_use_PrivateKey(ctx_, key_);
    StartAccepting();
  }
  ~TlsTestServer() override {
    Stop();
    SSL_CTX_free(ctx_);
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }

  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port()) + path; }
  const std::string& CaFile() const { return ca_file_; }

 private:
  void MakeCertificate() {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    // X.509 counts versions from 0, so 2 sets version 3, which the extensions below require.
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    // Starting an hour back keeps the certificate already valid despite small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 24 * 3600);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert_, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // Subject and issuer are both this certificate, which makes it self-signed.
    X509V3_set_ctx(&v3, cert_, cert_, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      X509_add_ext(cert_, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(cert_, key_, EVP_sha256());
    ca_file_ = (temp_.path() / "ca.pem").string();
    if (std::FILE* f = std::fopen(ca_file_.c_str(), "w")) {
      PEM_write_X509(f, cert_);
      std::fclose(f);
    }
  }

  void Serve(int fd) override {
    // A two-second receive timeout keeps a client that never finishes its request from holding
    // Serve forever.
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string request;
      char buffer[1024];
      // Reads only up to the blank line ending the head; any request body is ignored.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      const Reply a = Answer(request);
      const std::string answer = Head(a) + a.body;
      SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    // Clears this thread's OpenSSL error queue so a failed handshake leaves no error for later
    // calls.
    ERR_clear_error();
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  const TempFolder temp_{"rodent-tls"};
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  SSL_CTX* ctx_ = nullptr;
  std::string ca_file_;
};

}  // namespace rodent::test
