// The unlabelled body decoder. Any bytes: the only failure is BodyDecompressionException, the
// output stays within the limit, and a body that does not start like gzip or zlib comes back as
// it is. Bytes turned into a stream of gzip members: the whole stream expands to the joined
// texts, and every cut of it is refused as truncated unless it ends where a member ends.
#include <zlib.h>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/common/http_body.h"

namespace {

constexpr qint64 kLimit = 1 << 20;

[[noreturn]] void fail(const char* what, const QByteArray& input) {
  std::fprintf(stderr, "http_body: %s (input %s)\n", what, input.left(256).toHex().constData());
  std::abort();
}

QByteArray gzipMember(const QByteArray& text, int level) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  QByteArray out(qsizetype(deflateBound(&zs, uLong(text.size()))) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
  zs.avail_in = uInt(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(qsizetype(zs.total_out));
  deflateEnd(&zs);
  return out;
}

// What decoding gave: the bytes, or a BodyDecompressionException of `reason`.
struct Outcome {
  QByteArray bytes;
  bool refused = false;
  ov::BodyDecompressionException::Reason reason{};
};

Outcome decode(const QByteArray& body) {
  Outcome o;
  try {
    o.bytes = ov::decompressUnlabeled(body, kLimit);
    if (o.bytes.size() > kLimit) fail("the output exceeds the limit", body);
  } catch (const ov::BodyDecompressionException& e) {
    o.refused = true;
    o.reason = e.reason();
  }
  return o;
}

bool startsCompressed(const QByteArray& b) {
  if (b.size() < 2) return false;
  if (quint8(b[0]) == 0x1F && quint8(b[1]) == 0x8B) return true;
  return quint8(b[0]) == 0x78 && (0x7800 + quint8(b[1])) % 31 == 0;
}

void checkAnyBytes(const QByteArray& body) {
  const Outcome o = decode(body);
  if (!startsCompressed(body) && (o.refused || o.bytes != body)) fail("a plain body was changed", body);
}

// The input as 1 to 3 texts, each one gzip member; the last 2 bytes choose the cut.
void checkMembers(const QByteArray& input) {
  if (input.size() < 3) return;
  const int members = 1 + quint8(input[0]) % 3;
  const int level = quint8(input[1]) % 10;
  const quint16 cutSeed = quint16(quint8(input[input.size() - 2]) << 8 | quint8(input[input.size() - 1]));
  // A few KiB of text reach every member shape; more would only slow the runs down.
  const QByteArray body = input.mid(2, std::min<qsizetype>(input.size() - 4, 4096));
  QByteArray stream, joined;
  QList<qsizetype> ends;        // where each member ends in the stream
  QList<qsizetype> textEnds;    // and its text in the joined output
  for (int m = 0; m < members; ++m) {
    const QByteArray text = body.mid(body.size() * m / members, body.size() * (m + 1) / members - body.size() * m / members);
    stream += gzipMember(text, level);
    joined += text;
    ends.append(stream.size());
    textEnds.append(joined.size());
  }
  const Outcome whole = decode(stream);
  if (whole.refused || whole.bytes != joined) fail("a whole stream of members does not expand to its texts", input);

  const qsizetype cut = cutSeed % stream.size();
  const QByteArray part = stream.left(cut);
  const Outcome o = decode(part);
  if (cut < 2) {
    if (o.refused || o.bytes != part) fail("a body of fewer than two bytes was changed", input);
    return;
  }
  const qsizetype member = ends.indexOf(cut);
  if (member >= 0) {
    if (o.refused || o.bytes != joined.left(textEnds[member])) fail("a cut at a member's end lost texts", input);
  } else if (!o.refused || o.reason != ov::BodyDecompressionException::Reason::truncated) {
    fail("a stream cut inside a member was accepted", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  checkAnyBytes(input);
  checkMembers(input);
  return 0;
}
