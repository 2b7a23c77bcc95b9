/*
 * Makes code area documents over the native rope and adapts the rope to the area's buffer
 * interface. Short texts become a document at once. Long texts are encoded and measured in a
 * worker, then sent in chunks that can be cancelled in between. Files are read by the native
 * library while a worker measures their lines from a second read, and the two are compared before
 * the lengths are used. Lengths are in UTF-16 units without the line feed; an empty list means the
 * layout has to read the lines itself.
 */
#include "app/common/ui/editor/editor_documents.h"

#include "app/common/async.h"

#include <QFile>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov {

QList<QString> RopeCodeBuffer::lines(qsizetype first, qsizetype end) const {
  return _rope->cachedLinesRange(quint64(first), quint64(end));
}

std::shared_ptr<tavik::CodeBuffer> RopeCodeBuffer::snapshot() const { return std::make_shared<RopeCodeBuffer>(_rope->snapshot()); }

QCoro::Task<QList<tavik::CodeBufferFold>> RopeCodeBuffer::foldRanges(qsizetype tabSize) const {
  const QList<OrvaneFoldRange> found = co_await _rope->foldsComputeAll(quint64(tabSize));
  QList<tavik::CodeBufferFold> out;
  out.reserve(found.size());
  for (const OrvaneFoldRange& r : found) out.append({qsizetype(r.startLine), qsizetype(r.endLine)});
  co_return out;
}

std::optional<qsizetype> RopeCodeBuffer::matchingBracket(qsizetype position) const {
  if (const auto m = _rope->foldsFindMatchingBracket(quint64(position))) return qsizetype(*m);
  return std::nullopt;
}

// Gives one entry more than there are line feeds, so "a\n" gives 1, 0 and empty input gives a
// single 0. The count in units runs on across blocks and single bytes until a line feed ends the
// line.
std::vector<qsizetype> utf16LineLengths(const QByteArray& bytes) {
  std::vector<qsizetype> out;
  qsizetype units = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
#if defined(__SSE2__)
    // Sixteen ASCII bytes at once: one unit each, the line feeds among them end lines.
    if (n - i >= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // A zero mask means that no byte has its top bit set, so all sixteen are ASCII; otherwise
      // the byte-wise path below takes one character and the block test is tried again after it.
      if (_mm_movemask_epi8(block) == 0) {
        qsizetype from = i;
        unsigned feeds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
        // Each round takes the lowest set bit and clears it. With 5 units carried in and a feed at
        // offset 3, it stores 8, restarts at offset 4 and leaves 12 units for the next block.
        for (; feeds; feeds &= feeds - 1) {
          const qsizetype at = i + std::countr_zero(feeds);
          out.push_back(units + at - from);
          units = 0;
          from = at + 1;
        }
        units += i + 16 - from;
        i += 16;
        continue;
      }
    }
#endif
    const unsigned char c = p[i];
    if (c == '\n') {
      out.push_back(units);
      units = 0;
      ++i;
      continue;
    }
    // Bytes that cannot start a sequence, 0x80 to 0xC1 and 0xF8 upwards, keep width 1.
    qsizetype width = 1;
    if (c >= 0xF0 && c < 0xF8) width = 4;
    else if (c >= 0xE0) width = c < 0xF0 ? 3 : 1;
    else if (c >= 0xC2) width = 2;
    // A sequence cut short or broken decodes byte by byte.
    bool whole = i + width <= n;
    // The length check comes first, so no byte past the end is read; each following byte must have
    // the form 10xxxxxx.
    for (qsizetype k = 1; whole && k < width; ++k) whole = (p[i + k] & 0xC0) == 0x80;
    if (!whole) width = 1;
    // Four-byte characters lie above U+FFFF and take a surrogate pair in UTF-16.
    units += width == 4 ? 2 : 1;
    i += width;
  }
  out.push_back(units);
  return out;
}

std::shared_ptr<tavik::CodeDocument> editorDocument(const QString& text) {
  return std::make_shared<tavik::CodeDocument>(std::make_shared<RopeCodeBuffer>(RopeBridge::create(text)));
}

namespace {

struct Encoded {
  QByteArray bytes;
  std::vector<qsizetype> lineLengths;
};

}  // namespace

QCoro::Task<std::shared_ptr<tavik::CodeDocument>> loadEditorDocument(QString text, std::shared_ptr<EditorLoadProgress> progress) {
  // Short enough to build in one go: progress jumps straight to 1 and the cancel flag is not read.
  if (text.size() < kRopeTextLimit) {
    if (progress && progress->onProgress) progress->onProgress(1);
    co_return editorDocument(text);
  }
  Encoded encoded = co_await compute(
      [](const QString& t) {
        Encoded e;
        // One entry per line feed and one for the last line. QString is already UTF-16, so index
        // differences are the lengths: "ab\n" gives 2, 0.
        e.lineLengths.reserve(std::size_t(t.count(u'\n')) + 1);
        for (qsizetype start = 0;;) {
          const qsizetype end = t.indexOf(u'\n', start);
          e.lineLengths.push_back((end < 0 ? t.size() : end) - start);
          if (end < 0) break;
          start = end + 1;
        }
        e.bytes = t.toUtf8();
        return e;
      },
      std::move(text));
  // Read afresh after each wait, since the page can set the flag while this coroutine is
  // suspended.
  auto gone = [&] { return progress && progress->cancelled; };
  // Taken before the bytes are moved into the chunked transfer below.
  const qsizetype total = encoded.bytes.size();
  if (gone()) co_return std::shared_ptr<tavik::CodeDocument>();
  auto rope = co_await RopeBridge::fromUtf8Chunked(std::move(encoded.bytes), [&](qsizetype sent) {
    if (gone()) return false;
    if (progress && progress->onProgress) progress->onProgress(double(sent) / double(total));
    return true;
  });
  // A cancel can arrive after the last chunk, when the rope is complete; it is released here
  // because no document will take it over.
  if (rope && gone()) rope->release();
  if (!rope || gone()) co_return std::shared_ptr<tavik::CodeDocument>();
  co_return std::make_shared<tavik::CodeDocument>(std::make_shared<RopeCodeBuffer>(std::move(rope)), std::move(encoded.lineLengths));
}

QCoro::Task<std::shared_ptr<tavik::CodeDocument>> openEditorDocument(QString path) {
  // The lines are counted from the file in a worker while the native library reads it: the
  // event loop reads no line, and nothing waits for a second copy of the text out of the rope.
  QCoro::Task<std::vector<qsizetype>> counting = compute(
      [](const QString& p) {
        QFile file(p);
        // An empty result means not counted, for a file that did not open or is short; a real
        // count has at least one entry, so the two cannot be confused.
        if (!file.open(QIODevice::ReadOnly) || file.size() < kRopeTextLimit) return std::vector<qsizetype>();
        return utf16LineLengths(file.readAll());
      },
      path);
  // A failed open leaves the count to end on its own.
  std::shared_ptr<RopeBridge> rope = co_await RopeBridge::openFile(std::move(path));
  std::vector<qsizetype> lengths = co_await std::move(counting);
  // A file changed between the two reads counts other lines than the rope's: then the layout
  // reads them itself.
  if (!lengths.empty()) {
    // The rope's length includes the line feeds, one fewer than the lines: lengths 3 and 1 stand
    // for 1 + 3 + 1 = 5 units. Both the line count and this total must match the rope's.
    qsizetype units = qsizetype(lengths.size()) - 1;
    for (const qsizetype n : lengths) units += n;
    if (qsizetype(lengths.size()) != qsizetype(rope->lenLines()) || units != qsizetype(rope->lenChars())) lengths.clear();
  }
  co_return std::make_shared<tavik::CodeDocument>(std::make_shared<RopeCodeBuffer>(std::move(rope)), std::move(lengths));
}

}  // namespace ov
