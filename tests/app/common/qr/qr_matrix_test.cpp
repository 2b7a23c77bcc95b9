#include "app/common/qr_matrix.h"

#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <QString>

namespace ov {
namespace {

using Level = QrErrorCorrection;

// A grey image of the symbol, `scale` pixels per module, with the quiet zone of four modules.
std::vector<uint8_t> picture(const QrMatrix& m, int scale, int& side) {
  side = (m.size() + 8) * scale;
  std::vector<uint8_t> pixels(size_t(side) * size_t(side), 255);
  for (int r = 0; r < m.size(); ++r)
    for (int c = 0; c < m.size(); ++c)
      if (m.isDark(r, c))
        for (int y = 0; y < scale; ++y)
          for (int x = 0; x < scale; ++x) pixels[size_t((r + 4) * scale + y) * size_t(side) + size_t((c + 4) * scale + x)] = 0;
  return pixels;
}

// What a standard reader makes of the symbol; empty when it reads nothing.
std::string readBack(const QrMatrix& m) {
  int side = 0;
  const std::vector<uint8_t> pixels = picture(m, 3, side);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  const ZXing::Result result = ZXing::ReadBarcode(ZXing::ImageView(pixels.data(), side, side, ZXing::ImageFormat::Lum), hints);
  return result.isValid() ? result.text() : std::string();
}

// How many characters of `mode` fill a version at a level, given the bits taken before them.
int capacity(QrMode mode, int version, Level level, int before) {
  QrSegment probe;
  probe.mode = mode;
  const int bits = QrMatrix::dataCodewords(version, level) * 8 - before - 4 - probe.countBits(version);
  switch (mode) {
    case QrMode::numeric: return bits / 10 * 3 + (bits % 10 >= 7 ? 2 : bits % 10 >= 4 ? 1 : 0);
    case QrMode::alphanumeric: return bits / 11 * 2 + (bits % 11 >= 6 ? 1 : 0);
    case QrMode::kanji: return bits / 13;
    default: return bits / 8;
  }
}

TEST(QrMatrix, TheAppsCodeTakesTheSmallestVersionThatHoldsTheText) {
  struct Case {
    const char* name;
    QString text;
    std::optional<int> version;  // none: too long
  } cases[] = {
      {"empty", QString(), 1},
      {"14 bytes fill version 1", QString(14, QLatin1Char('a')), 1},
      {"15 bytes need version 2", QString(15, QLatin1Char('a')), 2},
      // U+00E9 is two UTF-8 bytes but needs no ECI header.
      {"e acute, no header", QStringLiteral("\u00e9") + QString(12, QLatin1Char('a')), 1},
      // A character above U+00FF brings the 12 bits of the header.
      {"chinese, header", QStringLiteral("\u4e2d") + QString(11, QLatin1Char('a')), 2},
      {"180 bytes fit version 9", QString(180, QLatin1Char('a')), 9},
      {"181 bytes need version 10 and a 16-bit count", QString(181, QLatin1Char('a')), 10},
      {"2331 bytes fit version 40", QString(2331, QLatin1Char('a')), 40},
      {"2332 bytes do not fit", QString(2332, QLatin1Char('a')), std::nullopt},
      {"2330 bytes behind the header fit", QStringLiteral("\u4e2d") + QString(2327, QLatin1Char('a')), 40},
      {"2331 bytes behind the header do not", QStringLiteral("\u4e2d") + QString(2328, QLatin1Char('a')), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QrMatrix> m = QrMatrix::encode(c.text);
    ASSERT_EQ(m.has_value(), c.version.has_value());
    if (!m) continue;
    EXPECT_EQ(m->version(), *c.version);
    EXPECT_EQ(m->size(), 4 * *c.version + 17);
    EXPECT_EQ(readBack(*m), c.text.toStdString());
  }
}

TEST(QrMatrix, TablesOfTheStandard) {
  EXPECT_EQ(QrMatrix::dataCodewords(1, Level::medium), 16);
  EXPECT_EQ(QrMatrix::dataCodewords(2, Level::medium), 28);
  EXPECT_EQ(QrMatrix::dataCodewords(9, Level::medium), 182);
  EXPECT_EQ(QrMatrix::dataCodewords(10, Level::medium), 4 * 43 + 44);
  EXPECT_EQ(QrMatrix::dataCodewords(40, Level::medium), 18 * 47 + 31 * 48);
  EXPECT_EQ(QrMatrix::dataCodewords(1, Level::low), 19);
  EXPECT_EQ(QrMatrix::dataCodewords(1, Level::quartile), 13);
  EXPECT_EQ(QrMatrix::dataCodewords(1, Level::high), 9);
  EXPECT_EQ(QrMatrix::dataCodewords(40, Level::high), 1276);
  EXPECT_EQ(QrMatrix::eccCodewordsPerBlock(40, Level::medium), 28);
  EXPECT_EQ(QrMatrix::alignmentCentres(1), std::vector<int>{});
  EXPECT_EQ(QrMatrix::alignmentCentres(2), (std::vector<int>{6, 18}));
  EXPECT_EQ(QrMatrix::alignmentCentres(7), (std::vector<int>{6, 22, 38}));
  EXPECT_EQ(QrMatrix::alignmentCentres(32), (std::vector<int>{6, 34, 60, 86, 112, 138}));
  EXPECT_EQ(QrMatrix::alignmentCentres(40), (std::vector<int>{6, 30, 58, 86, 114, 142, 170}));
}

TEST(QrMatrix, VersionInformationAppearsFromVersion7) {
  // The top right copy of the version bits lies at rows 0-5, columns size-11 to size-9: light
  // in versions up to 6 (data there is masked, so look at version 7's encoded bits instead).
  for (const int version : {6, 7, 21, 40}) {
    SCOPED_TRACE(version);
    const auto m = QrMatrix::encodeSegments({QrSegment::bytes("v")}, Level::medium, version);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->version(), version);
    if (version < 7) continue;
    int bits = 0;
    for (int i = 17; i >= 0; --i) bits = bits << 1 | (m->isDark(i / 3, m->size() - 11 + i % 3) ? 1 : 0);
    EXPECT_EQ(bits >> 12, version);
    int mirrored = 0;
    for (int i = 17; i >= 0; --i) mirrored = mirrored << 1 | (m->isDark(m->size() - 11 + i % 3, i / 3) ? 1 : 0);
    EXPECT_EQ(mirrored, bits);
    EXPECT_EQ(readBack(*m), "v");
  }
}

TEST(QrMatrix, SegmentsRefuseCharactersOutsideTheirMode) {
  EXPECT_FALSE(QrSegment::numeric(QStringLiteral("12a")));
  EXPECT_FALSE(QrSegment::alphanumeric(QStringLiteral("abc")));
  EXPECT_TRUE(QrSegment::alphanumeric(QStringLiteral("HTTPS://A.B/C $%*+-")));
  // Three digits in 10 bits, two in 7, one in 4; character pairs in 11 bits, a last one in 6.
  EXPECT_EQ(QrSegment::numeric(QStringLiteral("01234567"))->bits.size(), 10u + 10u + 7u);
  EXPECT_EQ(QrSegment::alphanumeric(QStringLiteral("AC-42"))->bits.size(), 11u + 11u + 6u);
  // Kanji mode takes the two Shift JIS double-byte ranges only: not ASCII, not the single-byte
  // half-width kana, not characters Shift JIS lacks.
  EXPECT_TRUE(QrSegment::kanji(QStringLiteral("\u6f22\u5b57\u3072\u30ab\uff21\u8ce3")));  // 漢字ひカＡ賣
  EXPECT_FALSE(QrSegment::kanji(QStringLiteral("\u6f22a")));
  EXPECT_FALSE(QrSegment::kanji(QStringLiteral("\uff76")));   // half-width ｶ, one byte
  EXPECT_FALSE(QrSegment::kanji(QStringLiteral("\u4e16\U0001F600")));
  EXPECT_FALSE(QrSegment::kanji(QStringLiteral("\u00e9")));
  // 点 is 0x935F: 0x121F past 0x8140, 0x12 * 0xC0 + 0x1F = 0x0D9F in 13 bits.
  EXPECT_EQ(QrSegment::kanji(QStringLiteral("\u70b9"))->bits,
            (std::vector<bool>{0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(QrSegment::kanji(QStringLiteral("\u70b9"))->countBits(9), 8);
  EXPECT_EQ(QrSegment::kanji(QStringLiteral("\u70b9"))->countBits(27), 12);
  EXPECT_EQ(QrSegment::eci(26).bits.size(), 8u);
  EXPECT_EQ(QrSegment::eci(200).bits.size(), 16u);
  EXPECT_EQ(QrSegment::eci(20000).bits.size(), 24u);
}

TEST(QrMatrix, EveryForcedMaskReadsBack) {
  for (int mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    const auto m = QrMatrix::encodeSegments({QrSegment::bytes("https://example.org/mask")}, Level::quartile, 3, mask);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->mask(), mask);
    EXPECT_EQ(readBack(*m), "https://example.org/mask");
  }
}

TEST(QrMatrix, PenaltyOfSmallSymbols) {
  const uint8_t L = QrMatrix::kLight, D = QrMatrix::kDark;
  struct Case {
    const char* name;
    std::vector<uint8_t> modules;
    int n;
    double score;
  } cases[] = {
      // Four interior modules with 8 equal neighbours (6 each), nine 2 x 2 blocks (3 each), and
      // a share 50 points off (100).
      {"all dark", std::vector<uint8_t>(16, D), 4, 4 * 6 + 9 * 3 + 100},
      {"all light", std::vector<uint8_t>(16, L), 4, 4 * 6 + 9 * 3 + 100},
      {"checkerboard", {D, L, D, L, L, D, L, D, D, L, D, L, L, D, L, D}, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(QrMatrix::penalty(c.modules, c.n), c.score);
  }
}

// Fifty symbols over every version, the four levels and every mode (numeric, alphanumeric,
// bytes, bytes behind an ECI designator, Kanji), each filled close to its version's capacity, read back
// by a standard reader.
TEST(QrMatrix, FiftySymbolsOfEveryModeAndVersionReadBack) {
  const Level levels[] = {Level::low, Level::medium, Level::quartile, Level::high};
  const QrMode modes[] = {QrMode::numeric, QrMode::alphanumeric, QrMode::byte, QrMode::eci, QrMode::kanji};
  const QString alnum = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:");
  const QString utf8 = QStringLiteral("h\u00e9llo \u4e16\u754c \u00fc\u00df ");
  // 東京都の漢字とカタカナ、ＡＢ１ and 熙 (0xEAA4) of the second Shift JIS range.
  const QString japanese = QStringLiteral("\u6771\u4eac\u90fd\u306e\u6f22\u5b57\u3068\u30ab\u30bf\u30ab\u30ca\u3001\uff21\uff22\uff11\u7199");
  for (int i = 0; i < 50; ++i) {
    const int version = i < 40 ? i + 1 : 1 + (i - 40) * 4;
    const Level level = levels[size_t(i % 4)];
    const QrMode mode = modes[size_t((i / 4 + i) % 5)];
    SCOPED_TRACE(testing::Message() << "version " << version << " level " << int(level) << " mode " << int(mode));
    const int room = capacity(mode == QrMode::eci ? QrMode::byte : mode, version, level, mode == QrMode::eci ? 12 : 0) - i % 3;
    ASSERT_GT(room, 0);
    QString text;
    std::vector<QrSegment> segments;
    switch (mode) {
      case QrMode::numeric:
        for (int k = 0; k < room; ++k) text += QChar(u'0' + (k * 7 + i) % 10);
        segments.push_back(*QrSegment::numeric(text));
        break;
      case QrMode::alphanumeric:
        for (int k = 0; k < room; ++k) text += alnum[(k * 11 + i) % alnum.size()];
        segments.push_back(*QrSegment::alphanumeric(text));
        break;
      case QrMode::byte:
        for (int k = 0; k < room; ++k) text += QChar(u'!' + (k * 13 + i) % 94);
        segments.push_back(QrSegment::bytes(text.toUtf8()));
        break;
      case QrMode::eci: {
        QByteArray bytes;
        for (int k = 0; bytes.size() + utf8.mid(k % utf8.size(), 1).toUtf8().size() <= room; ++k) {
          text += utf8[k % utf8.size()];
          bytes = text.toUtf8();
        }
        segments.push_back(QrSegment::eci(26));
        segments.push_back(QrSegment::bytes(bytes));
        break;
      }
      case QrMode::kanji:
        for (int k = 0; k < room; ++k) text += japanese[(k * 5 + i) % japanese.size()];
        segments.push_back(*QrSegment::kanji(text));
        break;
    }
    const std::optional<QrMatrix> m = QrMatrix::encodeSegments(segments, level);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version(), version);
    EXPECT_EQ(readBack(*m), text.toStdString());
  }
}

}  // namespace
}  // namespace ov
