#include "platform/core/lib/mitm/certificate_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovplat::core {

namespace {

constexpr long kRootDays = 3650;  // 10 years
constexpr long kLeafDays = 397;   // the longest a browser accepts for a server certificate

[[noreturn]] void fail(const std::string& what) { throw CertificateError(what); }

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) fail("cannot build a certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

void randomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) fail("no random bytes for a serial number");
  bytes[0] &= 0x7f;  // positive
  BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
}

void setName(X509_NAME* name, const std::string& commonName) {
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("HarbexCore"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
}

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) fail("cannot make an EC P-256 key");
  return key;
}

std::string readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail("cannot read " + path + ": " + std::strerror(errno));
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  ::close(fd);
  return out;
}

// Written beside the target and renamed over it, so a crash never leaves half a file.
void writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
  const std::string temporary = path + ".tmp";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) fail("cannot write " + path + ": " + std::strerror(errno));
  const bool ok = ::fchmod(fd, mode) == 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    fail("cannot write " + path + ": " + std::strerror(errno));
  }
}

std::string pemOfKey(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, size_t(n));
  OPENSSL_cleanse(data, size_t(n));
  BIO_free(bio);
  return out;
}

std::string pemOfCert(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, size_t(n));
  BIO_free(bio);
  return out;
}

}  // namespace

CertificateAuthority::CertificateAuthority(const std::string& folder) {
  // The folder holds the key: only this user may enter it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot make " + folder + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    fail(folder + " is not a folder of this user");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) fail("cannot restrict " + folder);
  const std::string keyPath = folder + "/ca.key";
  _certPath = folder + "/ca.crt";
  if (::access(keyPath.c_str(), F_OK) == 0 && ::access(_certPath.c_str(), F_OK) == 0) {
    struct stat ks {};
    if (::lstat(keyPath.c_str(), &ks) != 0 || !S_ISREG(ks.st_mode)) fail(keyPath + " is not a plain file");
    if ((ks.st_mode & 077) != 0 && ::chmod(keyPath.c_str(), 0600) != 0) fail("cannot restrict " + keyPath);
    std::string keyPem = readFile(keyPath);
    const std::string certPem = readFile(_certPath);
    BIO* kb = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
    _key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    BIO_free(kb);
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
    BIO* cb = BIO_new_mem_buf(certPem.data(), int(certPem.size()));
    _cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO_free(cb);
    if (!_key || !_cert || X509_check_private_key(_cert, _key) != 1) fail("the interception authority in " + folder + " is damaged");
  } else {
    _key = newKey();
    _cert = X509_new();
    X509_set_version(_cert, 2);
    randomSerial(_cert);
    X509_gmtime_adj(X509_getm_notBefore(_cert), -86400);
    X509_gmtime_adj(X509_getm_notAfter(_cert), kRootDays * 86400);
    setName(X509_get_subject_name(_cert), "HarbexCore Interception Root");
    X509_set_issuer_name(_cert, X509_get_subject_name(_cert));
    X509_set_pubkey(_cert, _key);
    addExtension(_cert, _cert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(_cert, _cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(_cert, _cert, NID_subject_key_identifier, "hash");
    if (X509_sign(_cert, _key, EVP_sha256()) == 0) fail("cannot sign the interception root");
    std::string keyPem = pemOfKey(_key);
    writeFile(keyPath, keyPem, 0600);
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
    writeFile(_certPath, pemOfCert(_cert), 0644);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(_cert, EVP_sha256(), digest, &length);
  static const char* hex = "0123456789abcdef";
  for (unsigned i = 0; i < length; ++i) {
    _fingerprint += hex[digest[i] >> 4];
    _fingerprint += hex[digest[i] & 15];
  }
  _leafKey = newKey();
}

CertificateAuthority::~CertificateAuthority() {
  _cache.clear();
  EVP_PKEY_free(_leafKey);
  X509_free(_cert);
  EVP_PKEY_free(_key);
}

namespace {

int selectAlpn(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in, unsigned inLength, void* arg) {
  const auto* ours = static_cast<const std::string*>(arg);
  unsigned char* chosen = nullptr;
  // Our order of preference wins; a client offering none of ours gets no protocol named.
  if (SSL_select_next_proto(&chosen, outLength, reinterpret_cast<const unsigned char*>(ours->data()), unsigned(ours->size()), in,
                            inLength) != OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_NOACK;
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

std::shared_ptr<SSL_CTX> CertificateAuthority::serverContext(const std::string& host, size_t cacheLimit,
                                                             const std::vector<std::string>& alpn) {
  std::string wire;
  for (const auto& p : alpn)
    if (!p.empty() && p.size() < 256) wire += char(p.size()) + p;
  const std::string key = host + '\n' + wire;
  if (const auto it = _cache.find(key); it != _cache.end()) {
    _order.splice(_order.begin(), _order, it->second.second);
    return it->second.first;
  }
  X509* leaf = X509_new();
  X509_set_version(leaf, 2);
  randomSerial(leaf);
  X509_gmtime_adj(X509_getm_notBefore(leaf), -86400);
  X509_gmtime_adj(X509_getm_notAfter(leaf), kLeafDays * 86400);
  int days = 0, seconds = 0;
  // A leaf never outlives its root.
  if (ASN1_TIME_diff(&days, &seconds, X509_get0_notAfter(leaf), X509_get0_notAfter(_cert)) == 1 && (days < 0 || seconds < 0))
    X509_set1_notAfter(leaf, X509_get0_notAfter(_cert));
  setName(X509_get_subject_name(leaf), host.substr(0, 64));
  X509_set_issuer_name(leaf, X509_get_subject_name(_cert));
  X509_set_pubkey(leaf, _leafKey);
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  addExtension(leaf, _cert, NID_subject_alt_name, ((ec ? "DNS:" : "IP:") + host).c_str());
  addExtension(leaf, _cert, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(leaf, _cert, NID_key_usage, "critical,digitalSignature");
  addExtension(leaf, _cert, NID_ext_key_usage, "serverAuth");
  addExtension(leaf, _cert, NID_authority_key_identifier, "keyid:always");
  if (X509_sign(leaf, _key, EVP_sha256()) == 0) {
    X509_free(leaf);
    fail("cannot sign a certificate for " + host);
  }
  SSL_CTX* raw = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION);
  const bool ok = SSL_CTX_use_certificate(raw, leaf) == 1 && SSL_CTX_use_PrivateKey(raw, _leafKey) == 1 &&
                  SSL_CTX_add1_chain_cert(raw, _cert) == 1;
  X509_free(leaf);
  if (!ok) {
    SSL_CTX_free(raw);
    fail("cannot use the certificate for " + host);
  }
  auto protocols = std::make_shared<std::string>(wire);
  if (!wire.empty()) SSL_CTX_set_alpn_select_cb(raw, selectAlpn, protocols.get());
  // The context owns the ALPN list its callback reads.
  std::shared_ptr<SSL_CTX> context(raw, [protocols](SSL_CTX* c) { SSL_CTX_free(c); });
  _order.push_front(key);
  _cache[key] = {context, _order.begin()};
  while (_cache.size() > std::max<size_t>(cacheLimit, 1)) {
    _cache.erase(_order.back());
    _order.pop_back();
  }
  return context;
}

}  // namespace ovplat::core
