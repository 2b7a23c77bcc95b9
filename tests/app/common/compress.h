#pragma once

// Compressed bodies for tests of the readers and downloads.

#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>

namespace ov::testing {

// windowBits 15 + 16 writes a gzip member, 15 a zlib stream.
inline QByteArray compress(const QByteArray& data, int windowBits, int level = Z_DEFAULT_COMPRESSION) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(qsizetype(zs.total_out));
  deflateEnd(&zs);
  return out;
}
inline QByteArray gzip(const QByteArray& data) { return compress(data, 15 + 16); }
inline QByteArray zlib(const QByteArray& data) { return compress(data, 15); }

}  // namespace ov::testing
