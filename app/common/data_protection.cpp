/*
 * Turns secrets into sealed text and back with OpenSSL's AES-256-GCM, and manages the key behind
 * that. `sealText` and `openText` fetch the installed protection under a global mutex and then
 * work on it without that lock. The first use of the file-key protection loads its key and caches
 * it; the key chain is asked first and the key file is the fallback. Sealing reports failure by
 * throwing, while opening turns a missing key, a malformed blob or a failed tag check into an
 * empty result. Until a protection is installed, a placeholder refuses to seal and opens nothing.
 */
#include "app/common/data_protection.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>

#include "app/common/print.h"

namespace ov {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr const char* kFakePrefix = "fake1:";

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Tries the paths in order and takes the first non-empty id. Trimming keeps a trailing newline out
// of the authenticated data. With no id the result is empty, and blobs are then bound to the user
// id alone.
QByteArray readMachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    QFile file(QString::fromLatin1(path));
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray id = file.read(256).trimmed();
      if (!id.isEmpty()) return id;
    }
  }
  return {};
}

// Frees the context on every way out, exceptions included. Allocation can fail and leave `ctx`
// null, so users test it before the first EVP call.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Reads exactly the key from an open descriptor; throws on anything else.
QByteArray readKeyFrom(int fd, const QString& path) {
  // The checks run on the open descriptor, not on the path, so the file inspected is the very file
  // that is read even if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    throw DataProtectionError(
        QStringLiteral("Cannot inspect the key file %1: %2").arg(path, errnoText()));
  if (!S_ISREG(st.st_mode))
    throw DataProtectionError(QStringLiteral("The key file %1 is not a regular file").arg(path));
  if (st.st_uid != ::getuid())
    throw DataProtectionError(
        QStringLiteral("The key file %1 belongs to another account").arg(path));
  // The mask picks the group and other bits: 0640 & 077 is 040 and gets tightened, 0600 & 077 is 0
  // and passes.
  if ((st.st_mode & 077) != 0) {
    // Only its owner may read the key; tighten a file that lost its mode (a careless copy).
    if (::fchmod(fd, 0600) != 0)
      throw DataProtectionError(
          QStringLiteral("Cannot restrict the key file %1: %2").arg(path, errnoText()));
    commonPrint().log(QStringLiteral("Restricted the key file %1 to its owner").arg(path),
                      LogLevel::warning);
  }
  // One spare byte exposes a file that is too long: 32 bytes are followed by end of file and pass,
  // while a longer file fills all 33 and is refused below.
  QByteArray key(kKeyBytes + 1, '\0');
  qsizetype got = 0;
  while (got < key.size()) {
    const ssize_t n = ::read(fd, key.data() + got, size_t(key.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw DataProtectionError(
          QStringLiteral("Cannot read the key file %1: %2").arg(path, errnoText()));
    if (n == 0) break;
    got += n;
  }
  if (got != kKeyBytes)
    throw DataProtectionError(QStringLiteral("The key file %1 is damaged").arg(path));
  key.resize(kKeyBytes);
  return key;
}

// A write may take only part of the bytes, so each round resumes at `done`. An interrupted call is
// retried; any other error, or a write of nothing, gives false.
bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Guards `installedSlot()`; every reader and writer of the slot holds it.
std::mutex g_installedMutex;
std::shared_ptr<const DataProtection>& installedSlot() {
  static std::shared_ptr<const DataProtection> slot;
  return slot;
}

}  // namespace

ProtectionScope currentProtectionScope() { return {quint32(::getuid()), readMachineId()}; }

// -------------------------------------------------------------------------------------------
// File key

FileKeyDataProtection::FileKeyDataProtection(QString keyFilePath, ProtectionScope scope,
                                             std::shared_ptr<ProtectionKeyStore> keyChain)
    : _keyFilePath(std::move(keyFilePath)), _scope(std::move(scope)), _keyChain(std::move(keyChain)) {}

// The lock is held while loading, so threads that arrive together on first use get one key. If
// loading throws, `_key` stays empty and the next call tries again. Once set, `_key` is not
// assigned again, which keeps the returned reference valid for the life of the object.
const QByteArray& FileKeyDataProtection::key() const {
  std::lock_guard lock(_mutex);
  if (!_key) _key = loadOrCreateKey();
  return *_key;
}

QByteArray FileKeyDataProtection::loadOrCreateKey() const {
  // No key from the key chain covers three cases: it did not answer, it holds one of the wrong
  // size, or it could not keep a new one. Each falls through to the file.
  if (_keyChain)
    if (std::optional<QByteArray> kept = keyChainKey()) return *kept;
  return loadOrCreateFileKey();
}

std::optional<QByteArray> FileKeyDataProtection::keyChainKey() const {
  const ProtectionKeyStore::Read kept = _keyChain->readKey();
  if (!kept.available) return std::nullopt;
  const bool hasFile = QFileInfo::exists(_keyFilePath);
  if (kept.key && kept.key->size() == kKeyBytes) {
    // A file left by an interrupted move holds the same key; one made while the key chain did
    // not answer holds another, whose blobs would open only with it: that file stays.
    if (hasFile) {
      try {
        // The file goes only if its key equals the one in the key chain. A file that cannot be
        // read is left alone, and the error is swallowed because a usable key is already in hand.
        if (loadOrCreateFileKey() == *kept.key) QFile::remove(_keyFilePath);
      } catch (const DataProtectionError&) {
      }
    }
    return kept.key;
  }
  // A key of the wrong size is not overwritten here; the file's key is used and the stored value
  // stays as it is.
  if (kept.key) {
    commonPrint().log(QStringLiteral("The key chain holds a damaged protection key; the key file is used"),
                      LogLevel::warning);
    return std::nullopt;
  }
  if (hasFile) {
    const QByteArray key = loadOrCreateFileKey();
    // Removed only once the key chain reads it back: the key is never in neither place.
    if (_keyChain->writeKey(key) && _keyChain->readKey().key == key) {
      QFile::remove(_keyFilePath);
      commonPrint().log(QStringLiteral("Moved the protection key into the key chain"));
    }
    // Returned even when the move failed: the file still holds this key, so existing blobs open
    // and a later load can try the move again.
    return key;
  }
  // Neither place holds a key, so a new one is made. It counts only if the key chain reads it
  // back; otherwise it is dropped before anything was sealed with it, and the file path makes its
  // own.
  QByteArray key(kKeyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
    throw DataProtectionError(QStringLiteral("No secure random source for the key"));
  if (_keyChain->writeKey(key) && _keyChain->readKey().key == key) return key;
  return std::nullopt;
}

QByteArray FileKeyDataProtection::loadOrCreateFileKey() const {
  const QByteArray path = QFile::encodeName(_keyFilePath);
  // The second round serves the case where another process links its key between this open and
  // this link: the first round ends with EEXIST and the second reads the winner's file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. That error
    // is not ENOENT, so it throws below.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      try {
        QByteArray key = readKeyFrom(fd, _keyFilePath);
        ::close(fd);
        return key;
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
    // Only a missing file leads to a new key. Replacing one that exists but cannot be opened would
    // strand the blobs sealed under it.
    if (errno != ENOENT)
      throw DataProtectionError(
          QStringLiteral("Cannot open the key file %1: %2").arg(_keyFilePath, errnoText()));

    // Make the key in a private sibling and link it into place, so that a reader never sees a
    // partial key and two processes starting together agree on one key.
    QDir().mkpath(QFileInfo(_keyFilePath).absolutePath());
    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
      throw DataProtectionError(QStringLiteral("No secure random source for the key"));
    QByteArray nonceName(8, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(nonceName.data()), int(nonceName.size()));
    const QByteArray temp = path + ".tmp-" + nonceName.toHex();
    // O_EXCL refuses a name that already exists, so two processes cannot write into the same
    // temporary file.
    const int out =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0)
      throw DataProtectionError(
          QStringLiteral("Cannot create the key file %1: %2").arg(_keyFilePath, errnoText()));
    // The bytes are flushed before the file gets its final name, so a crash does not leave that
    // name on a key that never reached the disk.
    const bool written = writeAll(out, key) && ::fsync(out) == 0;
    ::close(out);
    if (!written) {
      ::unlink(temp.constData());
      throw DataProtectionError(QStringLiteral("Cannot write the key file %1").arg(_keyFilePath));
    }
    // Unlike rename, link does not replace an existing target but fails with EEXIST. That is what
    // lets the first process win and the others adopt its key.
    const int linked = ::link(temp.constData(), path.constData());
    // Saved because the unlink that follows may change errno; it is put back before `errnoText()`
    // reads it.
    const int linkErrno = errno;
    ::unlink(temp.constData());
    if (linked == 0) return key;
    if (linkErrno != EEXIST) {
      errno = linkErrno;
      throw DataProtectionError(
          QStringLiteral("Cannot store the key file %1: %2").arg(_keyFilePath, errnoText()));
    }
    // Another process made the key first: read theirs.
  }
  // Reached only when both rounds found no file on opening and yet met one on linking.
  throw DataProtectionError(QStringLiteral("Cannot open the key file %1").arg(_keyFilePath));
}

// Zero bytes separate the fields, as in ovdp1\0uid=1000\0machine=abc. Sealing and opening must
// build identical bytes, so any change to this layout makes existing blobs unreadable.
QByteArray FileKeyDataProtection::associatedData() const {
  QByteArray aad = QByteArrayLiteral("ovdp1");
  aad += '\0';
  aad += "uid=" + QByteArray::number(_scope.uid);
  aad += '\0';
  aad += "machine=" + _scope.machineId;
  return aad;
}

QString FileKeyDataProtection::protect(const QByteArray& plain) const {
  const QByteArray& k = key();
  const QByteArray aad = associatedData();
  // Nonce, cipher text and tag are written in place into one buffer. Five plain bytes give 12 + 5
  // + 16 = 33 bytes, which is 44 Base64 characters after the prefix.
  QByteArray blob(kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
  // GCM must not reuse a nonce under the same key, so each call draws a new one. Sealing the same
  // text twice therefore gives different blobs.
  if (RAND_bytes(nonce, kNonceBytes) != 1)
    throw DataProtectionError(QStringLiteral("No secure random source"));
  CipherContext c;
  int len = 0;
  // The order matters: the cipher is chosen first, then the nonce length, then key and nonce are
  // set. The update with a null output feeds the associated data and must come before the body.
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr,
                               reinterpret_cast<const unsigned char*>(k.constData()), nonce) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len,
                              reinterpret_cast<const unsigned char*>(aad.constData()),
                              int(aad.size())) == 1;
  auto* body = nonce + kNonceBytes;
  int bodyLen = 0;
  ok = ok && EVP_EncryptUpdate(c.ctx, body, &len,
                               reinterpret_cast<const unsigned char*>(plain.constData()),
                               int(plain.size())) == 1;
  bodyLen = len;
  ok = ok && EVP_EncryptFinal_ex(c.ctx, body + bodyLen, &len) == 1;
  bodyLen += len;
  // The tag exists only after the final call. GCM adds no padding, so the body is as long as the
  // plain text and the tag fills the last 16 bytes of the buffer.
  ok = ok && bodyLen == plain.size() &&
       EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, body + bodyLen) == 1;
  if (!ok) throw DataProtectionError(QStringLiteral("Sealing failed"));
  return QLatin1StringView(kPrefix) + QString::fromLatin1(blob.toBase64());
}

std::optional<QByteArray> FileKeyDataProtection::unprotect(const QString& sealed) const {
  if (!sealed.startsWith(QLatin1StringView(kPrefix))) return std::nullopt;
  const auto decoded =
      QByteArray::fromBase64Encoding(sealed.mid(qsizetype(std::strlen(kPrefix))).toLatin1(),
                                     QByteArray::AbortOnBase64DecodingErrors);
  // 12 + 16 = 28 bytes is the shortest valid blob, the sealed form of an empty text.
  if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const QByteArray& blob = decoded.decoded;
  // A key failure is logged and becomes an empty result because callers rely on this method not
  // throwing. The pointer lets the key reference leave the try block.
  const QByteArray* k = nullptr;
  try {
    k = &key();
  } catch (const DataProtectionError& e) {
    commonPrint().log(QStringLiteral("Cannot open protected data: ") + e.message(),
                      LogLevel::warning);
    return std::nullopt;
  }
  const QByteArray aad = associatedData();
  const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
  const auto* body = nonce + kNonceBytes;
  const int bodyLen = int(blob.size()) - kNonceBytes - kTagBytes;
  // A mutable copy, since the control call that sets the tag takes a non-const pointer.
  QByteArray tag = blob.right(kTagBytes);
  QByteArray plain(bodyLen, '\0');
  CipherContext c;
  int len = 0;
  bool ok =
      c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr,
                         reinterpret_cast<const unsigned char*>(k->constData()), nonce) == 1 &&
      EVP_DecryptUpdate(c.ctx, nullptr, &len,
                        reinterpret_cast<const unsigned char*>(aad.constData()),
                        int(aad.size())) == 1;
  int plainLen = 0;
  ok = ok && EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, body,
                               bodyLen) == 1;
  plainLen = len;
  // The tag has to be set before the final call, which is where it is checked. Until that succeeds
  // the bytes in `plain` are unverified and must not be returned.
  ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
       EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + plainLen,
                           &len) == 1;
  if (!ok) return std::nullopt;
  plain.resize(plainLen + len);
  return plain;
}

std::shared_ptr<const DataProtection> dataProtectionIn(const QString& dataDirectory,
                                                       std::shared_ptr<ProtectionKeyStore> keyChain) {
  return std::make_shared<FileKeyDataProtection>(
      QDir(dataDirectory).filePath(QStringLiteral("protection.key")), currentProtectionScope(),
      std::move(keyChain));
}

// -------------------------------------------------------------------------------------------
// Fake

QString FakeDataProtection::protect(const QByteArray& plain) const {
  return QLatin1StringView(kFakePrefix) + _owner + u':' + QString::fromLatin1(plain.toBase64());
}

// The owner and its closing colon are part of the compared head, so "test" cannot open a blob of
// "tester". For owner "tester" the bytes "hi" are stored as fake1:tester:aGk=.
std::optional<QByteArray> FakeDataProtection::unprotect(const QString& sealed) const {
  const QString head = QLatin1StringView(kFakePrefix) + _owner + u':';
  if (!sealed.startsWith(head)) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(head.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return decoded.decoded;
}

// -------------------------------------------------------------------------------------------
// Installed protection

namespace {
// Fills an empty slot so that callers get an object to call rather than a null pointer.
class UnavailableDataProtection final : public DataProtection {
 public:
  QString protect(const QByteArray&) const override {
    throw DataProtectionError(QStringLiteral("Data protection is not set up"));
  }
  std::optional<QByteArray> unprotect(const QString&) const override { return std::nullopt; }
};
}  // namespace

// Returns a shared owner, so a protection in use survives being replaced by another thread. After
// a null is installed, the next call fills the slot with the placeholder.
std::shared_ptr<const DataProtection> dataProtection() {
  std::lock_guard lock(g_installedMutex);
  auto& slot = installedSlot();
  if (!slot) slot = std::make_shared<UnavailableDataProtection>();
  return slot;
}

void installDataProtection(std::shared_ptr<const DataProtection> protection) {
  std::lock_guard lock(g_installedMutex);
  installedSlot() = std::move(protection);
}

// Each guard restores what it found, so nested guards must end in reverse order of their creation.
ScopedDataProtection::ScopedDataProtection(std::shared_ptr<const DataProtection> protection) {
  std::lock_guard lock(g_installedMutex);
  _previous = std::exchange(installedSlot(), std::move(protection));
}

ScopedDataProtection::~ScopedDataProtection() {
  std::lock_guard lock(g_installedMutex);
  installedSlot() = std::move(_previous);
}

QString sealText(const QString& plain) { return dataProtection()->protect(plain.toUtf8()); }

std::optional<QString> openText(const QString& sealed) {
  const auto bytes = dataProtection()->unprotect(sealed);
  if (!bytes) return std::nullopt;
  // Stateless makes a sequence cut off at the end count as an error instead of being held for more
  // input. ConvertInitialBom keeps a leading byte order mark in the text, so what was sealed comes
  // back unchanged.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  // The decoder converts lazily, when its result becomes a QString; the explicit type makes that
  // happen before `hasError()` is asked.
  QString text = decoder(*bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace ov
