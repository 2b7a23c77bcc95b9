/*
 * Checks the plain functions behind the filter form and list, with no view, container or core
 * involved. One function names the first problem of a label and expression, one collects the
 * labels a new text may not repeat, and the rest return a changed list that is compared with the
 * expected one.
 */
#include "app/features/filters/filter_edits.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

QList<QString> labelsOf(const QList<Filter>& filters) {
  QList<QString> out;
  for (const Filter& f : filters) out.append(f.label);
  return out;
}

const QList<Filter> kFilters = {{u"HK"_s, u"hk"_s}, {u"JP"_s, u"jp"_s}, {u"US"_s, u"us"_s}};

TEST(FilterEdits, TheFirstIssueWinsOverTrimmedTexts) {
  const AppLocalizationsEn t;
  const QSet<QString> others = {u"HK"_s, u"JP"_s};
  // regexIssue is a verdict handed in, not worked out by the function. In the first row everything
  // is wrong and the empty label wins; the verdict counts only once both texts pass the other
  // checks.
  const struct {
    QString label, regex;
    std::optional<QString> regexIssue;
    std::optional<FilterIssue> issue;
  } cases[] = {
      {u""_s, u""_s, u"bad"_s, FilterIssue{FilterField::label, u"Label cannot be empty"_s}},
      {u"   "_s, u"x"_s, {}, FilterIssue{FilterField::label, u"Label cannot be empty"_s}},
      {u"  HK "_s, u""_s, {}, FilterIssue{FilterField::label, u"Label already exists"_s}},
      {u"hk"_s, u" \t"_s, {}, FilterIssue{FilterField::regex, u"Regex cannot be empty"_s}},  // letter case counts
      {u"TW"_s, u"("_s, u"missing )"_s, FilterIssue{FilterField::regex, u"missing )"_s}},
      {u"TW"_s, u" tw "_s, {}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(filterIssueOf(c.label, c.regex, others, c.regexIssue, t), c.issue) << c.label.toStdString();
}

TEST(FilterEdits, TheEditedFilterIsNotAnotherLabel) {
  // Leaving out the edited filter's own label lets it be saved under an unchanged name; without an
  // edited label, every label is taken.
  EXPECT_EQ(otherFilterLabels(kFilters, u"JP"_s), (QSet<QString>{u"HK"_s, u"US"_s}));
  EXPECT_EQ(otherFilterLabels(kFilters, std::nullopt), (QSet<QString>{u"HK"_s, u"JP"_s, u"US"_s}));
}

TEST(FilterEdits, AddsLastReplacesInPlaceDeletesAndMoves) {
  // Without a label to replace, the filter goes to the end.
  EXPECT_EQ(labelsOf(withFilter(kFilters, std::nullopt, {u"TW"_s, u"tw"_s})), (QList<QString>{u"HK"_s, u"JP"_s, u"US"_s, u"TW"_s}));
  const QList<Filter> renamed = withFilter(kFilters, u"JP"_s, {u"Japan"_s, u"jp|tokyo"_s});
  EXPECT_EQ(labelsOf(renamed), (QList<QString>{u"HK"_s, u"Japan"_s, u"US"_s})) << "a renamed filter keeps its place";
  EXPECT_EQ(renamed[1].regex, u"jp|tokyo"_s);
  // A label that is not in the list, such as "gone", is ignored.
  EXPECT_EQ(labelsOf(withoutFilters(kFilters, {u"HK"_s, u"US"_s, u"gone"_s})), QList<QString>{u"JP"_s});
  // The target is the index after the move: HK taken from 0 leaves JP, US, and put at 2 it comes
  // last.
  EXPECT_EQ(labelsOf(withFilterMoved(kFilters, 0, 2)), (QList<QString>{u"JP"_s, u"US"_s, u"HK"_s}));
  EXPECT_EQ(labelsOf(withFilterMoved(kFilters, 2, 0)), (QList<QString>{u"US"_s, u"HK"_s, u"JP"_s}));
  EXPECT_EQ(labelsOf(withFilterMoved(kFilters, 1, 5)), labelsOf(kFilters)) << "out of range: unchanged";
}

}  // namespace
}  // namespace ov::test
