// The controller's record of edits: the line span touched since a version, merged over several
// splices, and none once that version is gone (an earlier document, or past the edits kept).

#include "app/tavik_ui/code_area/code_area_controller.h"

#include "tests/app/tavik_ui/code_area/code_area_fixture.h"
#include "app/common/ui/editor/editor_documents.h"

namespace tavik {
namespace {

using LinesEdit = CodeLinesEdit;

struct Splice {
  qsizetype start, end;
  QString text;
};

class CodeAreaControllerTest : public testing::CodeAreaTest {};

// The bracket after the caret first, then the one before it; none for a selection, a bracket
// without a match, or none beside the caret. An edit forgets the answers kept.
TEST_F(CodeAreaControllerTest, BracketPairBesideTheCaret) {
  using Pair = std::optional<std::pair<qsizetype, qsizetype>>;
  struct Case {
    const char* text;
    CodeSelection selection;
    Pair expected;
  };
  // "a(b[c]{d})e": ( 1, [ 3, ] 5, { 6, } 8, ) 9.
  const Case cases[] = {
      {"a(b[c]{d})e", {0, 0}, std::nullopt},
      {"a(b[c]{d})e", {1, 1}, std::pair<qsizetype, qsizetype>{1, 9}},
      {"a(b[c]{d})e", {2, 2}, std::pair<qsizetype, qsizetype>{1, 9}},
      {"a(b[c]{d})e", {4, 4}, std::pair<qsizetype, qsizetype>{3, 5}},
      {"a(b[c]{d})e", {6, 6}, std::pair<qsizetype, qsizetype>{6, 8}},  // the one after: { before ]
      {"a(b[c]{d})e", {10, 10}, std::pair<qsizetype, qsizetype>{9, 1}},
      {"a(b[c]{d})e", {11, 11}, std::nullopt},
      {"a(b[c]{d})e", {1, 2}, std::nullopt},
      {"((x)", {0, 0}, std::nullopt},
      {"((x)", {1, 1}, std::pair<qsizetype, qsizetype>{1, 3}},
      {"", {0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    CodeAreaController controller(ov::editorDocument(QString::fromLatin1(c.text)), CodeLanguage::javaScript);
    controller.editing().setSelection(c.selection);
    EXPECT_EQ(controller.bracketPair(), c.expected) << c.text << " " << c.selection.anchor << "-" << c.selection.caret;
  }
  CodeAreaController controller(ov::editorDocument(QStringLiteral("(x)")), CodeLanguage::javaScript);
  EXPECT_EQ(controller.bracketPair(), (Pair{{0, 2}}));
  controller.document().replace(2, 2, QStringLiteral("[y]"));  // "(x[y])"
  EXPECT_EQ(controller.bracketPair(), (Pair{{0, 5}}));
}

TEST_F(CodeAreaControllerTest, EditSinceMergesTheSplicesIntoOneSpan) {
  struct Case {
    const char* name;
    std::vector<Splice> splices;
    LinesEdit expected;
  };
  // The text is "l0\nl1\nl2\nl3\nl4\nl5"; line n starts at 3n.
  const Case cases[] = {
      {"typing within a line", {{4, 4, "x"}, {5, 5, "y"}}, {1, 0, 0}},
      {"a new line", {{5, 5, "\nnew"}}, {1, 1, 0}},
      {"two lines joined", {{5, 6, ""}}, {1, 0, 1}},
      {"a later edit below a new line", {{5, 5, "\nnew"}, {13, 13, "z"}}, {1, 3, 2}},
      {"an earlier edit above a removal", {{9, 12, ""}, {0, 0, "a\n"}}, {0, 4, 4}},
      {"an edit inside what was inserted", {{3, 3, "a\nb\nc\n"}, {5, 5, "x"}}, {1, 3, 0}},
  };
  for (const Case& c : cases) {
    auto doc = ov::editorDocument(QStringLiteral("l0\nl1\nl2\nl3\nl4\nl5"));
    CodeAreaController controller(doc, CodeLanguage::yaml);
    const qint64 before = controller.version();
    for (const Splice& s : c.splices) doc->replace(s.start, s.end, s.text);
    EXPECT_EQ(controller.editSince(before), c.expected) << c.name;
    EXPECT_EQ(controller.editSince(controller.version()), LinesEdit{}) << c.name;
    EXPECT_EQ(controller.completionRequest().version, controller.version());
    ASSERT_TRUE(controller.completionRequest().editSince) << c.name;
    EXPECT_EQ(controller.completionRequest().editSince(before), c.expected) << c.name;
  }
}

TEST_F(CodeAreaControllerTest, EditSinceIsNoneForAVersionNoLongerKept) {
  auto doc = ov::editorDocument(QStringLiteral("a\nb"));
  CodeAreaController controller(doc, CodeLanguage::yaml);
  const qint64 start = controller.version();
  for (int i = 0; i < 300; ++i) doc->replace(0, 0, QStringLiteral("x"));
  EXPECT_FALSE(controller.editSince(start));
  EXPECT_EQ(controller.editSince(controller.version() - 3), (LinesEdit{0, 0, 0}));

  // Another document: no version of the first one names its text.
  const qint64 last = controller.version();
  controller.load(ov::editorDocument(QStringLiteral("c")));
  EXPECT_GT(controller.version(), last);
  EXPECT_FALSE(controller.editSince(last));
  EXPECT_EQ(controller.editSince(controller.version()), LinesEdit{});
  controller.document().replace(1, 1, QStringLiteral("\nd"));
  EXPECT_EQ(controller.editSince(controller.version() - 1), (LinesEdit{0, 1, 0}));
  EXPECT_EQ(controller.document().text(), "c\nd");
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

TEST_F(CodeAreaControllerTest, TheRequestCarriesTheDocumentsWordsAsTheyChange) {
  auto doc = ov::editorDocument(QStringLiteral("mixed-port: 7890\nproxy_name: a b"));
  CodeAreaController controller(doc, CodeLanguage::yaml);
  EXPECT_EQ(controller.completionRequest().words, (QList<QString>{"7890", "mixed-port", "proxy_name"}));
  doc->replace(0, 0, QStringLiteral("allow-lan: true\n"));  // a new line above
  doc->replace(doc->lineStart(2), doc->length(), QString());  // the last line gone
  EXPECT_EQ(controller.completionRequest().words, (QList<QString>{"7890", "allow-lan", "mixed-port", "true"}));
  // A word that stays on another line is kept when one of its places goes.
  doc->replace(doc->length(), doc->length(), QStringLiteral("true"));
  doc->replace(doc->lineStart(0), doc->lineStart(1), QString());
  EXPECT_EQ(controller.completionRequest().words, (QList<QString>{"7890", "mixed-port", "true"}));
  EXPECT_EQ(CodeWords::wordsOf(QStringLiteral("- DOMAIN-SUFFIX,example.com,DIRECT # x")),
            (QList<QString>{"DOMAIN-SUFFIX", "example", "com", "DIRECT"}));
}

}  // namespace
}  // namespace tavik
