#pragma once

// QR code symbols (ISO/IEC 18004, model 2): text in numeric, alphanumeric, byte or Kanji segments, with
// an ECI designator where asked, at any of the four error-correction levels and versions 1 to
// 40, into the module matrix. The app's own form (`encode`) is byte mode over UTF-8 at level M,
// the smallest version that holds the text and the mask of the lowest penalty score.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ov {

enum class QrErrorCorrection { low, medium, quartile, high };
enum class QrMode { numeric, alphanumeric, byte, eci, kanji };

// One segment of a symbol's data: its mode, its count (characters, bytes, or the ECI designator)
// and its data bits, most significant first.
struct QrSegment {
  QrMode mode = QrMode::byte;
  int count = 0;
  std::vector<bool> bits;
  bool operator==(const QrSegment&) const = default;

  // Digits 0-9 only; none for any other character.
  static std::optional<QrSegment> numeric(const QString& digits);
  // "0-9A-Z $%*+-./:" only; none for any other character.
  static std::optional<QrSegment> alphanumeric(const QString& text);
  static QrSegment bytes(const QByteArray& data);
  // Characters of the Shift JIS double-byte ranges 0x8140-0x9FFC and 0xE040-0xEBBF (kanji, kana,
  // full-width forms), 13 bits each; none for any other character.
  static std::optional<QrSegment> kanji(const QString& text);
  // An assignment number from 0 to 999999.
  static QrSegment eci(int designator);
  // The bits of the count field at `version`.
  int countBits(int version) const;
};

class QrMatrix final {
 public:
  static constexpr uint8_t kLight = 1, kDark = 2;

  // The app's code of `text`: UTF-8 bytes, behind the UTF-8 ECI designator (26) when a UTF-16
  // code unit is above 255; level M. None when it is too long for version 40.
  static std::optional<QrMatrix> encode(const QString& text);
  // The segments at `level` in the smallest version from `minVersion` that holds them; `mask`
  // 0-7 forces that mask, none picks the lowest penalty. None when they do not fit version 40.
  static std::optional<QrMatrix> encodeSegments(const std::vector<QrSegment>& segments, QrErrorCorrection level,
                                                int minVersion = 1, std::optional<int> mask = std::nullopt);

  int size() const { return _size; }
  int version() const { return (_size - 17) / 4; }
  int mask() const { return _mask; }
  // Row-major, row 0 first; each kLight or kDark.
  const std::vector<uint8_t>& modules() const { return _modules; }
  bool isDark(int row, int column) const { return _modules[size_t(row) * size_t(_size) + size_t(column)] == kDark; }
  bool operator==(const QrMatrix&) const = default;

  // The data codewords a version holds at a level, and its count of error-correction codewords
  // per block.
  static int dataCodewords(int version, QrErrorCorrection level);
  static int eccCodewordsPerBlock(int version, QrErrorCorrection level);
  // The alignment pattern centres of a version (rows and columns alike).
  static std::vector<int> alignmentCentres(int version);
  // The app's penalty of a candidate symbol of side n (lower is better).
  static double penalty(const std::vector<uint8_t>& modules, int n);

 private:
  QrMatrix(int size, int mask, std::vector<uint8_t> modules) : _size(size), _mask(mask), _modules(std::move(modules)) {}
  int _size = 0;
  int _mask = 0;
  std::vector<uint8_t> _modules;
};

}  // namespace ov
