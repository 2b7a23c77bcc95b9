// Documents over the native rope: the line lengths a long file or text is counted with off the
// event loop are the lengths of its lines, so a layout made from them equals one made by
// reading every line.

#include "app/common/ui/editor/editor_documents.h"

#include "app/tavik_ui/code_area/code_layout.h"
#include "tests/app/tavik_ui/code_area/code_area_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

// The native library started once for the suite, and tasks run to their end.
class EditorDocumentsTest : public tavik::testing::CodeAreaTest {
 protected:
  // Past the limit under which texts are read directly, with every width of UTF-8 sequence.
  static QString longText() {
    QString out;
    for (int i = 0; out.size() < 200000; ++i)
      out += QString::fromUtf8(i % 5 == 0 ? "\n" : i % 5 == 1 ? "plain line " : i % 5 == 2 ? "caf\xC3\xA9 \xE2\x82\xAC " : i % 5 == 3 ? "\xF0\x9F\x98\x80 x" : "\n\n");
    return out;
  }
  // Both layouts agree on every line's rows, with soft wrap at 7 columns.
  static void expectSameLayout(const std::shared_ptr<tavik::CodeDocument>& counted) {
    tavik::CodeLayout fromCount(counted, {});
    auto readBack = editorDocument(counted->text());
    tavik::CodeLayout fromLines(readBack, {});
    for (tavik::CodeLayout* l : {&fromCount, &fromLines}) l->setWrapWidth(7 * l->metrics().charWidth);
    ASSERT_EQ(fromCount.totalRows(), fromLines.totalRows());
    for (qsizetype line = 0; line < counted->lineCount(); line += 13)
      ASSERT_EQ(fromCount.rowsOf(line), fromLines.rowsOf(line)) << line;
  }
};

TEST_F(EditorDocumentsTest, LineLengthsCountUtf16UnitsOfEachLine) {
  const struct {
    const char* name;
    QByteArray bytes;
    std::vector<qsizetype> lengths;
  } cases[] = {
      {"empty", "", {0}},
      {"two lines", "a\nbc", {1, 2}},
      {"a trailing break", "a\n\n", {1, 0, 0}},
      {"two-byte letters", "caf\xC3\xA9\n\xC3\xA9", {4, 1}},
      {"three-byte signs", "\xE2\x82\xAC\xE2\x82\xAC", {2}},
      {"a four-byte emoji counts two", "\xF0\x9F\x98\x80x", {3}},
      {"a sequence cut at the end", "a\xE2\x82", {3}},
  };
  // Each also after and before runs of ASCII, which are counted many bytes at a time, and with
  // line feeds in the run.
  const QByteArray run = "0123456789abcdefghijklmnopqrstuvwxyz0123456789";
  for (const auto& c : cases) {
    for (const qsizetype pad : {0, 1, 15, 16, 17, 33}) {
      const QByteArray bytes = run.left(pad) + c.bytes + run.left(pad);
      std::vector<qsizetype> lengths = c.lengths;
      lengths.front() += pad;
      lengths.back() += pad;
      EXPECT_EQ(utf16LineLengths(bytes), lengths) << c.name << " padded by " << pad;
      if (bytes.isValidUtf8()) {
        std::vector<qsizetype> decoded;
        for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) decoded.push_back(line.size());
        EXPECT_EQ(utf16LineLengths(bytes), decoded) << c.name << " padded by " << pad << ": as Qt decodes it";
      }
    }
  }
  const QByteArray feeds = "ab\ncd\n\nefghijklmnop\nqrstuvwxyz0123456789\n";
  const std::vector<qsizetype> feedLengths{2, 2, 0, 12, 20, 0};
  EXPECT_EQ(utf16LineLengths(feeds), feedLengths);
}

TEST_F(EditorDocumentsTest, ALongFileOrTextIsLaidOutFromItsCountedLines) {
  const QString text = longText();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.yaml"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }
  auto opened = run(openEditorDocument(path));
  ASSERT_EQ(opened->text(), text);
  const std::vector<qsizetype> counted = opened->takeLineLengths();
  ASSERT_EQ(qsizetype(counted.size()), opened->lineCount()) << "counted when opened";
  for (qsizetype line = 0; line < opened->lineCount(); ++line) ASSERT_EQ(counted[std::size_t(line)], opened->line(line).size()) << line;
  auto loaded = run(loadEditorDocument(text));
  expectSameLayout(loaded);
  EXPECT_TRUE(loaded->takeLineLengths().empty()) << "handed over once, to the first layout";
}

}  // namespace
}  // namespace ov
