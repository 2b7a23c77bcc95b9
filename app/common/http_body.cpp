#include "app/common/http_body.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace ov {

BodyDecompressionException::BodyDecompressionException(Reason reason, QString message)
    : MessageException(std::move(message)), _reason(reason) {}

namespace {

enum class Kind { gzip, zlib };

class Inflater {
 public:
  explicit Inflater(Kind kind) : _kind(kind) {
    const int rc = inflateInit2(&_stream, windowBits());
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    _ready = rc == Z_OK;
  }
  ~Inflater() {
    if (_ready) inflateEnd(&_stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  z_stream& stream() { return _stream; }
  bool ready() const { return _ready; }
  bool reset() { return inflateReset2(&_stream, windowBits()) == Z_OK; }

 private:
  int windowBits() const { return _kind == Kind::gzip ? 15 + 16 : 15; }
  Kind _kind;
  z_stream _stream{};
  bool _ready = false;
};

bool startsLikeGzip(const QByteArray& b, qsizetype at = 0) {
  return b.size() - at >= 2 && quint8(b[at]) == 0x1F && quint8(b[at + 1]) == 0x8B;
}

bool startsLikeZlib(const QByteArray& b) {
  if (b.size() < 2 || quint8(b[0]) != 0x78) return false;
  return (0x7800 + quint8(b[1])) % 31 == 0;
}

[[noreturn]] void tooLarge(qint64 maxBytes) {
  throw BodyDecompressionException(
      BodyDecompressionException::Reason::tooLarge,
      QStringLiteral("The downloaded data expands to more than %1 MiB and was refused")
          .arg(maxBytes / (1024 * 1024)));
}

[[noreturn]] void truncated() {
  throw BodyDecompressionException(
      BodyDecompressionException::Reason::truncated,
      QStringLiteral("The downloaded data is incomplete: its compressed stream ends early"));
}

}  // namespace

QByteArray decompressUnlabeled(const QByteArray& bytes, qint64 maxBytes) {
  if (bytes.size() < 2) return bytes;
  Kind kind;
  if (startsLikeGzip(bytes))
    kind = Kind::gzip;
  else if (startsLikeZlib(bytes))
    kind = Kind::zlib;
  else
    return bytes;

  Inflater inflater(kind);
  if (!inflater.ready()) return bytes;
  z_stream& zs = inflater.stream();
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  zs.avail_in = uInt(bytes.size());

  QByteArray out;
  constexpr qsizetype kChunk = 64 * 1024;
  for (;;) {
    // Room for one more chunk, never past the limit plus one byte: that byte tells "exactly the
    // limit" from "beyond it".
    const qsizetype used = out.size();
    const qsizetype room = qsizetype(std::min<qint64>(kChunk, maxBytes + 1 - used));
    out.resize(used + room);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    zs.avail_out = uInt(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(used + (room - qsizetype(zs.avail_out)));
    if (out.size() > maxBytes) tooLarge(maxBytes);

    switch (rc) {
      case Z_OK:
        continue;
      case Z_STREAM_END: {
        const qsizetype consumed = bytes.size() - qsizetype(zs.avail_in);
        // A gzip file may hold several members back to back; anything else after the end is
        // left unread. A lone 1F after a member is the first byte of the next one, cut short.
        if (kind == Kind::gzip && startsLikeGzip(bytes, consumed)) {
          if (!inflater.reset()) return out;
          continue;
        }
        if (kind == Kind::gzip && consumed == bytes.size() - 1 && quint8(bytes[consumed]) == 0x1F) truncated();
        return out;
      }
      case Z_BUF_ERROR:
        // No progress possible: with all input used and room left, the stream was cut short.
        if (zs.avail_in == 0) truncated();
        return bytes;
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      case Z_NEED_DICT:
      case Z_DATA_ERROR:
      default:
        return bytes;  // not really compressed data: deliver what was received
    }
  }
}

}  // namespace ov
