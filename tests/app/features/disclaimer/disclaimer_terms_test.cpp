// The disclaimer's terms in their order and how a term's content falls into paragraphs.
#include <gtest/gtest.h>

#include "app/features/disclaimer/disclaimer_terms.h"
#include "app/l10n/locale.h"

namespace ov {
namespace {

TEST(DisclaimerTerms, SixTermsInTheirFixedOrderWithTheirContents) {
  // The English texts are the reference here, so a reworded title or a moved term shows up at its
  // index.
  const QList<DisclaimerTerm> terms = disclaimerTerms(AppLocalizationsEn());
  const QStringList titles{"Nature of the software", "About use", "Data collection and privacy", "Open-source license",
                           "No warranty", "Relation to the open-source license"};
  // Sizes come first and stop the test on a difference, since the loop indexes both lists with the
  // same i.
  ASSERT_EQ(terms.size(), titles.size());
  for (qsizetype i = 0; i < terms.size(); ++i) EXPECT_EQ(terms[i].title, titles[i]) << i;
  // Each content is pinned at one end only, enough to tell which term it belongs to; wording in
  // between can change without failing here.
  EXPECT_TRUE(terms[0].content.startsWith("Ostrel Veltra is based on Harbex and Tessary."));
  EXPECT_TRUE(terms[1].content.startsWith("Website records determine prices, terms, available nodes and usage."));
  EXPECT_TRUE(terms[2].content.endsWith("the client does not separately upload browsing history or traffic content."));
  EXPECT_TRUE(terms[3].content.startsWith("The Software is open source under the GPL-3.0 license."));
  EXPECT_TRUE(terms[4].content.startsWith("The Software is provided \"as is\" and \"as available\""));
  EXPECT_TRUE(terms[5].content.endsWith("Where the two differ, GPL-3.0 prevails."));
}

TEST(DisclaimerTerms, EveryLanguageHasSixTermsWithTextsOfItsOwn) {
  // The baseline for the other languages, compared index by index: a language that fell back to
  // the English texts would give equal contents and fail. English itself is therefore not among
  // the codes.
  const QList<DisclaimerTerm> english = disclaimerTerms(AppLocalizationsEn());
  for (const char* code : {"es", "fr", "ja", "ko", "ru", "zh"}) {
    // Names the language in a failure, as the index alone would not tell which pass it came from.
    SCOPED_TRACE(code);
    const QList<DisclaimerTerm> terms = disclaimerTerms(lookupAppLocalizations(Locale{QString::fromLatin1(code), {}, {}}));
    ASSERT_EQ(terms.size(), 6);
    for (qsizetype i = 0; i < terms.size(); ++i) {
      // A title need only exist; unlike the content it is not compared with the English one.
      EXPECT_FALSE(terms[i].title.isEmpty());
      EXPECT_NE(terms[i].content, english[i].content) << i;
      // The license and warranty terms keep their two paragraphs in every language.
      if (i == 3 || i == 4) EXPECT_EQ(termParagraphs(terms[i].content).size(), 2) << i;
    }
  }
}

TEST(DisclaimerTerms, AContentFallsIntoParagraphsAtEveryBlankLine) {
  // A single line break stays inside its paragraph, and only two in a row divide. So "A line\nand
  // the next line" is one piece, "First.\n\nSecond." is two, and an empty content still gives one
  // empty piece rather than an empty list.
  const struct {
    QString content;
    QStringList paragraphs;
  } cases[] = {
      {"One paragraph only.", {"One paragraph only."}},
      {"A line\nand the next line", {"A line\nand the next line"}},
      {"First.\n\nSecond.", {"First.", "Second."}},
      {"First.\n\nSecond.\n\nThird.", {"First.", "Second.", "Third."}},
      {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(termParagraphs(c.content), c.paragraphs) << c.content.toStdString();
  const QList<DisclaimerTerm> terms = disclaimerTerms(AppLocalizationsEn());
  // The same split on the real texts: one paragraph for the first term, two for the license.
  EXPECT_EQ(termParagraphs(terms[0].content).size(), 1);
  EXPECT_EQ(termParagraphs(terms[3].content).size(), 2);
  // The whole warranty term, word for word. The adjacent literals join into two strings, and the
  // blank line between the paragraphs belongs to neither.
  EXPECT_EQ(termParagraphs(terms[4].content),
            QStringList({"The Software is provided \"as is\" and \"as available\", without warranty of any kind, express or "
                         "implied, including but not limited to warranties of merchantability, fitness for a particular "
                         "purpose, non-infringement, uninterrupted availability, freedom from errors, or freedom from "
                         "security vulnerabilities.",
                         "The developers do not guarantee that the Software will meet your needs or that it will run "
                         "without interruption or error."}));
}

}  // namespace
}  // namespace ov
