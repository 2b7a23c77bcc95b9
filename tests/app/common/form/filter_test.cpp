/*
 * Checks how a filter text is split at backticks and joined again, and what checkFilters answers
 * when it has no core to ask. Its answer has two levels: an empty map means no filter was found
 * wrong, while nullopt means the check could not run.
 */
#include "app/common/form/filter.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "app/providers/config.h"
#include "app/providers/state/container.h"
#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// "HK``US` | JP " splits into "HK", "", "US" and " | JP "; the empty piece goes, and the spaces
// stay because they belong to the pattern.
TEST(FilterParts, SplitsAtBackticksDroppingEmptyPiecesAndKeepingSpaces) {
  const struct {
    std::optional<QString> filter;
    QList<QString> parts;
  } cases[] = {
      {std::nullopt, {}},
      {u""_s, {}},
      {u"```"_s, {}},
      {u"HK"_s, {u"HK"_s}},
      {u"HK``US` | JP "_s, {u"HK"_s, u"US"_s, u" | JP "_s}},
      {u"`(?i)hk`"_s, {u"(?i)hk"_s}},
  };
  for (const auto& c : cases) EXPECT_EQ(filterParts(c.filter), c.parts);
}

TEST(JoinFilterParts, JoinsWithBackticksAndGivesNoneForNoParts) {
  EXPECT_EQ(joinFilterParts({}), std::nullopt);
  EXPECT_EQ(joinFilterParts({u" a "_s}), u" a "_s);
  const QList<QString> parts{u"HK"_s, u"(?i)us|jp"_s, u" x"_s};
  EXPECT_EQ(joinFilterParts(parts), u"HK`(?i)us|jp` x"_s);
  // The round trip holds because no part is empty or contains a backtick.
  EXPECT_EQ(filterParts(joinFilterParts(parts)), parts);
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

// The task of checkFilters never fails, so waiting on it returns.
std::optional<OrderedMap<qint64, QString>> checked(ProviderContainer& container, QList<QString> filters) {
  return QCoro::waitFor(checkFilters(container, std::move(filters)));
}

TEST(CheckFilters, OnlyEmptyTextsAreValidWithoutAskingTheCore) {
  ProviderContainer noCore;  // reading the core handler fails here
  for (const QList<QString>& filters : {QList<QString>{}, QList<QString>{QString(), QString()}}) {
    const auto answer = checked(noCore, filters);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isEmpty());
  }
}

TEST(CheckFilters, WithoutACoreTheCheckDidNotRun) {
  ProviderContainer noCore;
  EXPECT_EQ(checked(noCore, {QStringLiteral("(?i)hk"), QString()}), std::nullopt);
  // Here the handler can be read but is null, unlike in `noCore`, where reading it fails. "(" is
  // no valid regex, yet no error is reported for it because nothing has examined it.
  ProviderContainer stopped({coreHandlerProvider.overrideWithValue(nullptr)});
  EXPECT_EQ(checked(stopped, {QStringLiteral("(")}), std::nullopt);
}

}  // namespace
}  // namespace ov
