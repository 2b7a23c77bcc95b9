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
  EXPECT_NE(SelectValue<QList<QString>>{a}, (SelectValue<QList<QString>>{{u"y"_qs, u"x"_qs}}));
  // The same value under another type hashes apart.
  EXPECT_NE(qHash(SelectValue<qint64>{1}), qHash(SelectValue<int>{1}));
  EXPECT_EQ(textOf(SelectValue<QList<QString>>{a}), u"SelectValue(value: [x, y])");
}

TEST(ProxyStates, PacScriptOnlyInPacModeAndRunningMeansNotSuspended) {
  const ProxyState off = ProxyState::make(true, false, true, {u"localhost"_qs}, 7890, false, u"function x(){}"_qs);
  EXPECT_EQ(off.pacScript, std::nullopt);
  EXPECT_TRUE(off.isStart);
  const ProxyState on = ProxyState::make(true, true, true, {}, 7890, true, u"function x(){}"_qs);
  EXPECT_EQ(on.pacScript, u"function x(){}");
  EXPECT_FALSE(on.isStart);
  EXPECT_FALSE(ProxyState::make(false, false, true, {}, 1, false, {}).isStart);
  EXPECT_EQ(SystemProxySelectorState::make(true, {u"a"_qs}, false, u"s"_qs).pacScript, std::nullopt);
  EXPECT_EQ(SystemProxySelectorState::make(true, {u"a"_qs}, true, u"s"_qs).pacScript, u"s");
  EXPECT_TRUE(textOf(off).startsWith(u"ProxyState(isStart: true, systemProxy: true, bassDomain: [localhost]"));
}

TEST(TrayState, HotKeysShownAndSuspendOnlyWhileRunning) {
  const auto binding = [](HotAction action, std::optional<qint64> key, OrderedSet<KeyboardModifier> modifiers) {
    return HotKeyAction{action, key, std::move(modifiers)};
  };
  const QList<HotKeyAction> bindings = {
      binding(HotAction::start, 65, {KeyboardModifier::control}),
      binding(HotAction::view, 66, {KeyboardModifier::capsLock, KeyboardModifier::fn}),  // no real modifier
      binding(HotAction::mode, std::nullopt, {KeyboardModifier::alt}),                   // no key
      binding(HotAction::proxy, 67, {KeyboardModifier::meta, KeyboardModifier::shift}),
      binding(HotAction::tun, 68, {KeyboardModifier::shift}),  // its registration failed
  };
  const auto shown = TrayState::shownHotKeys(bindings, {HotAction::tun});
  EXPECT_EQ(shown.keys(), (QList<HotAction>{HotAction::start, HotAction::proxy}));
  EXPECT_EQ(*shown.find(HotAction::proxy), bindings[3]);

  TrayState tray;
  tray.suspended = true;
  EXPECT_FALSE(tray.normalized().suspended);
  tray.isStart = true;
  EXPECT_TRUE(tray.normalized().suspended);
}

TEST(ProxiesStates, TabControllerFollowsNamesOnly) {
  Group a;
  a.name = u"A"_qs;
  Group b = a;
  b.name = u"B"_qs;
  ProxiesTabState tabs{{a, b}, u"B"_qs, ProxyCardType::standard};
  const auto controller = ProxiesTabControllerState::of(tabs);
  EXPECT_EQ(controller.groupNames, (QList<QString>{u"A"_qs, u"B"_qs}));
  EXPECT_EQ(controller.currentGroupName, u"B");
  tabs.groups[0].all.append(Proxy{u"node"_qs, u"ss"_qs, std::nullopt, std::nullopt});
  EXPECT_EQ(ProxiesTabControllerState::of(tabs), controller);
  tabs.currentGroupName = u"A"_qs;
  EXPECT_NE(ProxiesTabControllerState::of(tabs), controller);
  // Unfolded groups compare as a set.
  EXPECT_EQ((ProxiesListState{{}, {u"A"_qs, u"B"_qs}, ProxyCardType::compact}),
            (ProxiesListState{{}, {u"B"_qs, u"A"_qs}, ProxyCardType::compact}));
}

TEST(ThemeColorsSelectorState, DefaultOnlyForTheDefaultColourPaletteInOrderAndStyle) {
  const QList<qint64> palette = {0xFF5433EB, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C,
                                 0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
  EXPECT_TRUE(ThemeColorsSelectorState::make(0xFF5433EB, palette, ColorStyle::vivid).isDefault);
  EXPECT_FALSE(ThemeColorsSelectorState::make(0xFF5433EB, palette, ColorStyle::tinted).isDefault);
  QList<qint64> reordered = palette;
  std::swap(reordered[0], reordered[1]);
  EXPECT_FALSE(ThemeColorsSelectorState::make(0xFF5433EB, reordered, ColorStyle::vivid).isDefault);
  EXPECT_FALSE(ThemeColorsSelectorState::make(std::nullopt, palette, ColorStyle::vivid).isDefault);
  EXPECT_FALSE(ThemeColorsSelectorState::make(0xFFCB30E0, palette, ColorStyle::vivid).isDefault);
}

}  // namespace
}  // namespace ov
