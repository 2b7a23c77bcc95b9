/*
 * Checks that selected values compare, hash and print by content, and that the proxy states expose
 * a PAC script and a running flag only under the right flags.
 */
#include "app/models/state.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

TEST(SelectValue, AFreshlyBuiltEqualListIsNoChange) {
  const QList<QString> a = {u"x"_qs, u"y"_qs};
  QList<QString> b;
  b << u"x"_qs << u"y"_qs;
  EXPECT_EQ(SelectValue<QList<QString>>{a}, SelectValue<QList<QString>>{b});
  EXPECT_EQ(qHash(SelectValue<QList<QString>>{a}), qHash(SelectValue<QList<QString>>{b}));
  // Order counts: the same two texts swapped are a change.
  EXPECT_NE(SelectValue<QList<QString>>{a}, (SelectValue<QList<QString>>{{u"y"_qs, u"x"_qs}}));
  // The same value under another type hashes apart.
  EXPECT_NE(qHash(SelectValue<qint64>{1}), qHash(SelectValue<int>{1}));
  EXPECT_EQ(textOf(SelectValue<QList<QString>>{a}), u"SelectValue(value: [x, y])");
}

TEST(ProxyStates, PacScriptOnlyInPacModeAndRunningMeansNotSuspended) {
  const ProxyState off = ProxyState::make(true, false, true, {u"localhost"_qs}, 7890, false, u"function x(){}"_qs);
  EXPECT_EQ(off.pacScript, std::nullopt);
  EXPECT_TRUE(off.isStart);
  // Both calls pass a script, so its absence from the first state comes from the flags and not
  // from a missing input.
  const ProxyState on = ProxyState::make(true, true, true, {}, 7890, true, u"function x(){}"_qs);
  EXPECT_EQ(on.pacScript, u"function x(){}");
  EXPECT_FALSE(on.isStart);
  // Not being suspended is not enough: with the first argument false the state is not started.
  EXPECT_FALSE(ProxyState::make(false, false, true, {}, 1, false, {}).isStart);
  EXPECT_EQ(SystemProxySelectorState::make(true, {u"a"_qs}, false, u"s"_qs).pacScript, std::nullopt);
  EXPECT_EQ(SystemProxySelectorState::make(true, {u"a"_qs}, true, u"s"_qs).pacScript, u"s");
  EXPECT_TRUE(textOf(off).startsWith(u"ProxyState(isStart: true, systemProxy: true, bassDomain: [localhost]"));
}

}  // namespace
}  // namespace ov
