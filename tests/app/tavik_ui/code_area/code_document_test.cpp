// The document over the native rope: loading long texts while the loop runs, reading back,
// undo and redo of typing and grouped edits, the modified flag.

#include "code_area_fixture.h"

#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/code_area/code_editing.h"
#include "app/common/ui/editor/editor_documents.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace tavik {
namespace {

using testing::CodeAreaTest;

// Whole lines are added only while they fit, and the rest is filled with "x", so the cut never
// splits a line or a surrogate pair and the text ends without a newline. A line is 36 UTF-16 units
// but 42 bytes in UTF-8, so a mix-up of units and bytes shows. A size of 10 fits no line and gives
// ten "x".
QString longText(qsizetype chars) {
  const QString line = QString::fromUtf8("  - DOMAIN-SUFFIX,例子.cn,DIRECT # \xF0\x9F\x98\x80\n");
  QString text;
  while (text.size() + line.size() <= chars) text += line;
  text += QString(chars - text.size(), u'x');
  return text;
}

TEST_F(CodeAreaTest, ALongTextLoadsWhileTheLoopRunsAndReadsBackEqual) {
  const QString text = longText(200000);
  ASSERT_EQ(text.size(), 200000);
  // A zero timer fires only when the loop turns: the load must leave it turns.
  int ticks = 0;
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
  clock.start(0);
  auto document = run(ov::loadEditorDocument(text));
  clock.stop();
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(document->length(), text.size());
  EXPECT_EQ(document->text(), text);
  EXPECT_EQ(run(document->utf8()), text.toUtf8());
  // The last line has no newline of its own, hence the one added: 200000 units hold 5555 whole
  // lines and 20 "x", which makes 5556 lines.
  EXPECT_EQ(document->lineCount(), text.count(u'\n') + 1);
  EXPECT_EQ(document->line(3), text.section(u'\n', 3, 3));
  EXPECT_FALSE(document->isModified());
}

// Reads at and around the limit come back equal as text and bytes; a long read is of the text
// at the call, whatever is typed while it runs, and leaves the loop turning.
TEST_F(CodeAreaTest, ReadsBackTheTextAtTheCallOnBothSidesOfTheLimit) {
  // The sizes are far below 131072, one below it, exactly on it and far above it. Only the last
  // two must let the timer tick; the smaller reads are checked for content alone.
  for (const qsizetype size : {qsizetype(10), qsizetype(131071), qsizetype(131072), qsizetype(300000)}) {
    const QString text = longText(size);
    auto document = run(ov::loadEditorDocument(text));
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(0);
    // Both reads start before the edit and are awaited after it. Awaiting them first would still
    // pass, but would no longer show that typing leaves a running read alone.
    auto readingText = document->readText();
    auto readingBytes = document->readUtf8();
    document->replace(0, 0, QStringLiteral("typed "));
    EXPECT_EQ(run(std::move(readingText)), text) << size;
    EXPECT_EQ(run(std::move(readingBytes)), text.toUtf8()) << size;
    clock.stop();
    if (size >= 131072) {
      EXPECT_GT(ticks, 0) << size;
    }
    // A read started after the edit sees it, so the earlier results came from the moment of their
    // call and not from a stale copy.
    EXPECT_EQ(run(document->readText()), QStringLiteral("typed ") + text) << size;
  }
}

// A load of several chunks tells its share after each; cancelled midway it gives nothing.
TEST_F(CodeAreaTest, ALongLoadTellsItsProgressAndStopsWhenCancelled) {
  const QString text = longText(500000);
  // Rounds up, so a partly filled last chunk counts too. The size is taken in UTF-8 bytes: these
  // 500000 units are 583328 bytes, and counting units would give too few chunks.
  const qsizetype chunks = (text.toUtf8().size() + ov::kRopeChunkBytes - 1) / ov::kRopeChunkBytes;
  // With three chunks or more, the first two shares both come before the end, and a cancel after
  // the first chunk still leaves work to stop.
  ASSERT_GE(chunks, 3);
  auto progress = std::make_shared<ov::EditorLoadProgress>();
  QList<double> shares;
  progress->onProgress = [&](double share) { shares << share; };
  auto document = run(ov::loadEditorDocument(text, progress));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->text(), text);
  // Asserted rather than expected, since the lines below index into the list.
  ASSERT_EQ(shares.size(), chunks);
  EXPECT_LT(shares[0], shares[1]);
  EXPECT_EQ(shares.back(), 1.0);

  auto cancelled = std::make_shared<ov::EditorLoadProgress>();
  int told = 0;
  // Captures the shared pointer by reference. A copy held in its own callback would be a cycle
  // that keeps the progress object alive for good.
  cancelled->onProgress = [&](double) {
    ++told;
    cancelled->cancelled = true;  // as a newer open does
  };
  EXPECT_FALSE(run(ov::loadEditorDocument(text, cancelled)));
  // The callback that cancels is also the last one: no further share is told after the flag is
  // set.
  EXPECT_EQ(told, 1);
}

// Three separate insertText calls join into one step, so a single undo goes from "abc" to the
// empty text. That is also the text the document opened with, which clears the modified flag.
TEST_F(CodeAreaTest, TypingIsOneUndoStepAndRedoBringsItBack) {
  auto document = ov::editorDocument(QString());
  CodeEditing editing(document);
  for (const QChar c : QStringLiteral("abc")) editing.insertText(QString(c));
  EXPECT_EQ(document->text(), "abc");
  EXPECT_TRUE(document->isModified());
  EXPECT_TRUE(editing.undo());
  EXPECT_EQ(document->text(), "");
  EXPECT_FALSE(document->isModified());
  EXPECT_TRUE(editing.redo());
  EXPECT_EQ(document->text(), "abc");
  EXPECT_EQ(editing.primary().caret, 3);
  EXPECT_FALSE(editing.redo());
}

TEST_F(CodeAreaTest, UndoStepsBreakAtWordsMovesAndGroups) {
  auto document = ov::editorDocument(QStringLiteral("x"));
  CodeEditing editing(document);
  editing.move(CodeMove::documentEnd, false);
  // The space ends a step, so this typing makes two: "ab " and "cd". The move to the left then
  // keeps "!" out of the second. The undos below peel off "!", "cd" and "ab " in turn, and the
  // caret moves leave no steps of their own.
  for (const QChar c : QStringLiteral("ab cd")) editing.insertText(QString(c));
  editing.move(CodeMove::left, false);
  editing.insertText(QStringLiteral("!"));
  EXPECT_EQ(document->text(), "xab c!d");
  editing.undo();
  EXPECT_EQ(document->text(), "xab cd");
  editing.undo();
  EXPECT_EQ(document->text(), "xab ");
  editing.undo();
  EXPECT_EQ(document->text(), "x");
  EXPECT_FALSE(document->canUndo());

  document->beginUndoGroup();
  document->replace(0, 1, QStringLiteral("one"));
  // Offsets count in the text as the first replace left it: "x" is already "one", so 3 is its end.
  // One undo takes both back.
  document->replace(3, 3, QStringLiteral(" two"));
  document->endUndoGroup();
  EXPECT_EQ(document->text(), "one two");
  document->undo();
  EXPECT_EQ(document->text(), "x");
}

TEST_F(CodeAreaTest, ModifiedFollowsTheSavedRevision) {
  auto document = ov::editorDocument(QStringLiteral("a"));
  const quint64 r0 = document->revision();
  document->replace(1, 1, QStringLiteral("b"));
  EXPECT_GT(document->revision(), r0);
  document->markSaved();
  EXPECT_FALSE(document->isModified());
  // Keeps "c" out of the step that typed "b". Joined, one undo would go from "abc" straight to "a"
  // and skip the saved "ab".
  document->breakUndoGroup();
  document->replace(2, 2, QStringLiteral("c"));
  EXPECT_TRUE(document->isModified());
  document->undo();
  EXPECT_FALSE(document->isModified());  // back at the saved text
  document->undo();
  // The flag compares with the save, not with the text first opened: "a" is where the document
  // began, yet it differs from the saved "ab".
  EXPECT_TRUE(document->isModified());
  const quint64 r1 = document->revision();
  document->replace(0, 1, QStringLiteral("a"));  // a change of nothing is no change
  EXPECT_EQ(document->revision(), r1);
  // An edit that counted would have dropped the undone steps; this one leaves them to be redone.
  EXPECT_TRUE(document->canRedo());
}

TEST_F(CodeAreaTest, OpensEditsAndSavesAProfileFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("profile.yaml"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("mixed-port: 7890\nmode: rule\nrules:\n  - MATCH,DIRECT\n");
  file.close();
  auto document = run(ov::openEditorDocument(path));
  CodeEditing editing(document);
  // "mode: " is six characters, so the selection covers the four of "rule" and the typing replaces
  // just them.
  editing.setSelection({document->lineStart(1) + 6, document->lineStart(1) + 10});
  editing.insertText(QStringLiteral("global"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(run(document->utf8()));
  file.close();
  // The test writes the file itself, so the document learns of the save only through this call.
  document->markSaved();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "mixed-port: 7890\nmode: global\nrules:\n  - MATCH,DIRECT\n");
  EXPECT_FALSE(document->isModified());
}

}  // namespace
}  // namespace tavik
