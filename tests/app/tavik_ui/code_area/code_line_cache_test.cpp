// The line cache a completion walk reads through: after every kind of splice, above, inside and
// below the blocks it keeps, it serves exactly the document's lines.

#include "code_area_fixture.h"

#include "app/common/ui/editor/editor_documents.h"
#include "app/tavik_ui/code_area/code_line_cache.h"

namespace tavik {
namespace {

using testing::CodeAreaTest;

TEST_F(CodeAreaTest, TheLineCacheServesTheDocumentsLinesAfterEverySplice) {
  QString text;
  for (int i = 0; i < 700; ++i) text += QStringLiteral("line %1\n").arg(i);
  auto document = ov::editorDocument(text);
  CodeLineCache cache(document);
  struct Splice {
    const char* name;
    qsizetype line, column, removed;
    const char* inserted;
  };
  const Splice splices[] = {
      {"typing within a cached line", 300, 2, 0, "xy"},
      {"a letter taken back", 300, 2, 1, ""},
      {"a line break in the first block", 10, 0, 0, "new\n"},
      {"lines joined in the last block", 650, 3, 10, ""},
      {"a paste of several lines across a block edge", 255, 1, 0, "a\nb\nc\n"},
      {"a removal over two blocks", 200, 0, 3000, ""},
  };
  auto expectSame = [&](const char* step) {
    for (qsizetype i = 0; i <= document->lineCount(); ++i)
      ASSERT_EQ(cache.line(i), i < document->lineCount() ? document->line(i) : QString()) << step << " line " << i;
  };
  expectSame("read once");
  for (const Splice& s : splices) {
    const qsizetype at = document->lineStart(s.line) + s.column;
    document->replace(at, at + s.removed, QString::fromUtf8(s.inserted));
    expectSame(s.name);
  }
}

}  // namespace
}  // namespace tavik
