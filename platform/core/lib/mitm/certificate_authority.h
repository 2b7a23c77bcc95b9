#pragma once

// The interception root: an EC P-256 authority made on first need and kept in the core's home
// folder ("mitm/ca.key" with mode 0600 in a 0700 folder, "mitm/ca.crt"), and the leaf
// certificates it issues per host, cached up to a count. The key never leaves the folder and is
// never logged; only the certificate and its fingerprint are handed out.

#include <openssl/ssl.h>

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovplat::core {

class CertificateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CertificateAuthority {
public:
  // Loads the authority from `folder`, or makes and stores one when none is there. Throws
  // CertificateError when the files cannot be read or written, or are damaged.
  explicit CertificateAuthority(const std::string& folder);
  ~CertificateAuthority();
  CertificateAuthority(const CertificateAuthority&) = delete;
  CertificateAuthority& operator=(const CertificateAuthority&) = delete;

  // SHA-256 of the root certificate's DER form, lower-case hexadecimal.
  const std::string& fingerprint() const { return _fingerprint; }
  const std::string& certificatePath() const { return _certPath; }

  // A server context presenting a leaf for `host` (a name or an IP address) signed by the root;
  // the last `cacheLimit` hosts' contexts are kept. `alpn` lists the protocols offered in order
  // of preference. Throws CertificateError.
  std::shared_ptr<SSL_CTX> serverContext(const std::string& host, size_t cacheLimit, const std::vector<std::string>& alpn);

private:
  EVP_PKEY* _key = nullptr;   // the root's key
  X509* _cert = nullptr;      // the root
  EVP_PKEY* _leafKey = nullptr;  // one key for every leaf: issuing stays cheap
  std::string _fingerprint, _certPath;
  std::list<std::string> _order;  // most recently used first
  std::map<std::string, std::pair<std::shared_ptr<SSL_CTX>, std::list<std::string>::iterator>> _cache;
};

}  // namespace ovplat::core
