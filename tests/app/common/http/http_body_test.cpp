#include "app/common/http_body.h"

#include "app/common/compress.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace ov {
namespace {

using ov::testing::compress;
using ov::testing::gzip;
using ov::testing::zlib;

const QByteArray kYaml = QByteArrayLiteral("proxies:\n  - name: a\n    type: ss\n");

TEST(DecompressUnlabeled, ExpandsBodiesRecognisedByTheirFirstBytes) {
  const QByteArray gz = gzip(kYaml);
  ASSERT_EQ(quint8(gz[0]), 0x1F);
  EXPECT_EQ(decompressUnlabeled(gz), kYaml);

  const QByteArray z = zlib(kYaml);
  ASSERT_EQ(quint8(z[0]), 0x78);
  ASSERT_EQ(quint8(z[1]), 0x9C);
  EXPECT_EQ(decompressUnlabeled(z), kYaml);
  const QByteArray z1 = compress(kYaml, 15, 0);  // stored blocks: header 78 01
  ASSERT_EQ(quint8(z1[1]), 0x01);
  EXPECT_EQ(decompressUnlabeled(z1), kYaml);

  // Concatenated members, as "cat a.gz b.gz" makes them.
  EXPECT_EQ(decompressUnlabeled(gzip("first ") + gzip("second")), QByteArrayLiteral("first second"));
}

TEST(DecompressUnlabeled, LeavesOtherAndMalformedBodiesAsReceived) {
  const struct {
    const char* what;
    QByteArray body;
  } cases[] = {
      {"plain YAML", kYaml},
      {"text starting xx: 0x7878 is no multiple of 31", QByteArrayLiteral("xxx: 1\n")},
      {"one byte", QByteArray(1, char(0x1F))},
      {"empty", QByteArray()},
      {"gzip magic then garbage", QByteArray::fromHex("1f8b") + QByteArrayLiteral("not gzip at all")},
      {"zlib header then garbage", QByteArray::fromHex("789c") + QByteArray::fromHex("ffffffffffff")},
  };
  for (const auto& c : cases) EXPECT_EQ(decompressUnlabeled(c.body), c.body) << c.what;
}

TEST(DecompressUnlabeled, RefusesTruncatedStreams) {
  for (const QByteArray& full : {gzip(kYaml), zlib(kYaml)}) {
    const QByteArray cut = full.left(full.size() / 2);
    try {
      decompressUnlabeled(cut);
      ADD_FAILURE() << "a cut stream was accepted";
    } catch (const BodyDecompressionException& e) {
      EXPECT_EQ(e.reason(), BodyDecompressionException::Reason::truncated);
      EXPECT_TRUE(e.message().contains(QStringLiteral("incomplete")));
    }
  }
}

// Every cut of a two-member stream: a body of fewer than two bytes stays as it is, a cut at the
// end of the first member gives its text, and any other cut, one byte into the second member
// included, is refused as truncated.
TEST(DecompressUnlabeled, RefusesEveryCutInsideAMember) {
  const QByteArray first = gzip(QByteArrayLiteral("first ")), second = gzip(QByteArrayLiteral("second"));
  const QByteArray stream = first + second;
  for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    const QByteArray part = stream.left(cut);
    if (cut < 2) {
      EXPECT_EQ(decompressUnlabeled(part), part);
    } else if (cut == first.size()) {
      EXPECT_EQ(decompressUnlabeled(part), QByteArrayLiteral("first "));
    } else if (cut == stream.size()) {
      EXPECT_EQ(decompressUnlabeled(part), QByteArrayLiteral("first second"));
    } else {
      try {
        decompressUnlabeled(part);
        ADD_FAILURE() << "a cut stream was accepted";
      } catch (const BodyDecompressionException& e) {
        EXPECT_EQ(e.reason(), BodyDecompressionException::Reason::truncated);
      }
    }
  }
  // A zlib stream has one member: every cut from its two header bytes on is refused.
  const QByteArray z = zlib(kYaml);
  for (qsizetype cut = 2; cut < z.size(); ++cut)
    EXPECT_THROW(decompressUnlabeled(z.left(cut)), BodyDecompressionException) << cut;
  // Bytes after the last member that start no member are left unread, as gzip does.
  EXPECT_EQ(decompressUnlabeled(first + QByteArray(4, '\0')), QByteArrayLiteral("first "));
  EXPECT_EQ(decompressUnlabeled(first + QByteArray(1, char(0x8B))), QByteArrayLiteral("first "));
}

TEST(DecompressUnlabeled, CapsTheExpandedSize) {
  const qint64 limit = 1 << 20;
  const QByteArray exact(qsizetype(limit), 'a');
  EXPECT_EQ(decompressUnlabeled(gzip(exact), limit).size(), limit);

  const QByteArray bomb = gzip(QByteArray(qsizetype(limit) + 1, 'a'));
  ASSERT_LT(bomb.size(), 4096);  // a tiny body that expands past the limit
  try {
    decompressUnlabeled(bomb, limit);
    ADD_FAILURE() << "an oversized body was accepted";
  } catch (const BodyDecompressionException& e) {
    EXPECT_EQ(e.reason(), BodyDecompressionException::Reason::tooLarge);
  }
  // Spread over several members, the total counts.
  EXPECT_THROW(decompressUnlabeled(gzip(QByteArray(qsizetype(limit) / 2 + 1, 'a')).repeated(2), limit),
               BodyDecompressionException);
}

TEST(DecompressUnlabeled, DefaultLimitIs64MiB) {
  EXPECT_EQ(kMaxDecompressedBodyBytes, 64LL * 1024 * 1024);
  const QByteArray bomb = gzip(QByteArray(qsizetype(kMaxDecompressedBodyBytes) + 1, '\0'));
  EXPECT_THROW(decompressUnlabeled(bomb), BodyDecompressionException);
}

}  // namespace
}  // namespace ov
