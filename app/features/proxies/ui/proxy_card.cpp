#include "app/features/proxies/ui/proxy_card.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/proxies/delay_text.h"
#include "app/features/proxies/proxy_card_state.h"
#include "app/features/proxies/proxy_geometry.h"
#include "app/features/proxies/proxy_selection.h"
#include "app/common/ui/glyphs/proxy_glyphs.h"
#include "app/features/proxies/ui/proxy_metrics.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/motion/fade_through.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/selection/selection_mark.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tavik::AppTextStyle;
namespace TS = tavik::AppTextStyleExt;

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
}

// The user's stored pick of the group ("" when none).
QString storedPickOf(const std::optional<QString>& name) { return name.value_or(QString()); }

}  // namespace

void selectGroupProxy(ProviderContainer& container, const QString& groupName, GroupType groupType, const QString& proxyName) {
  const QString pick = storedPickOf(container.read(proxyNameProvider(groupName)));
  const std::optional<QString> value = selectionAfterPress(groupType, pick, proxyName);
  if (!value) {
    const AppLocalizations& t = currentAppLocalizations();
    dialogs().showBanner(t.notSelectedTip(), tavik::BannerLevel::warning);
    return;
  }
  container.read(proxiesActionProvider)->changeProxyDebounce(groupName, *value);
}

// ---- ProxyCard

tk::WidgetRef ProxyCard::build(tk::BuildContext& context) const {
  const ProxyLineHeights lines = proxyLineHeightsOf(context);
  const tavik::ThemeDataRef theme = tavik::Theme::of(context);

  auto nameText = tk::make<tavik::EmojiText>(proxy.name, TS::of(AppTextStyle::subheadline, context));
  nameText->maxLines = cardType == ProxyCardType::compact ? 1 : 2;
  nameText->overflow = tk::TextOverflow::ellipsis;
  const double nameHeight = lines.subheadline * (cardType == ProxyCardType::compact ? 1 : 2);
  auto name = tk::make<tk::SizedBox>(std::nullopt, nameHeight, tk::make<tk::Align>(tk::Alignment::topLeft(), nameText));

  tk::TextStyle foot = TS::of(AppTextStyle::footnote, context);
  foot.color = withAlpha(theme->colorScheme.onSurface, 0.8);
  tk::WidgetRef bottom;
  if (cardType == ProxyCardType::loose) {
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        tk::make<tk::SizedBox>(std::nullopt, lines.footnote, tk::make<_ProxyDesc>(proxy, foot)),
        tk::make<tk::SizedBox>(std::nullopt, 6.0),
        tk::make<DelayText>(proxy, testUrl, tk::Alignment::centerLeft())});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    bottom = column;
  } else {
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
        tk::make<tk::Expanded>(tk::make<_ProxyDesc>(proxy, foot)),
        tk::make<DelayText>(proxy, testUrl, tk::Alignment::centerRight())});
    row->mainAxisAlignment = tk::MainAxisAlignment::spaceBetween;
    bottom = tk::make<tk::SizedBox>(std::nullopt, lines.footnote, row);
  }
  return tk::make<_ProxyCardFrame>(*this, name, bottom);
}

// ---- the inner step

namespace {

class ProxyCardFrameState final : public tk::State<_ProxyCardFrame> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const _ProxyCardFrame& w = widget();
    // Only this card's part of the group's selection: a pick elsewhere rebuilds no other card.
    const ProxyCardSelection selection = _watches.watch(context, proxyCardSelectionProvider({w.groupName, w.groupType, w.proxy.name}));
    const bool custom = _watches.watch(context, currentProfileIsCustomProvider);

    std::vector<tk::WidgetRef> top{tk::make<tk::Expanded>(w.name)};
    switch (selection.badge) {
      case ProxyBadge::pinSolid: top.push_back(tk::make<tavik::SelectionBadge>(22.0, pinGlyph(), false)); break;
      case ProxyBadge::pinSoft: top.push_back(tk::make<tavik::SelectionBadge>(22.0, pinGlyph(), true)); break;
      case ProxyBadge::check: top.push_back(tavik::SelectionBadge::standard()); break;
      case ProxyBadge::none: break;
    }
    auto topRow = tk::make<tk::Row>(top);
    topRow->crossAxisAlignment = tk::CrossAxisAlignment::start;
    topRow->spacing = 4;
    auto content = tk::make<tk::Column>(std::vector<tk::WidgetRef>{topRow, tk::make<tk::SizedBox>(std::nullopt, 8.0), w.bottom});
    content->mainAxisAlignment = tk::MainAxisAlignment::center;
    content->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

    const QString groupName = w.groupName;
    const GroupType groupType = w.groupType;
    const QString proxyName = w.proxy.name;
    auto card = tk::make<tavik::Card>(content);
    card->radius = 20;
    card->padding = tk::EdgeInsets{12, 0, 12, 0};
    card->selected = selection.selected;
    card->entersActionOnRight = true;
    ProviderContainer* container = &StateScope::containerOf(context);
    card->onPressed = [container, groupName, groupType, proxyName] { selectGroupProxy(*container, groupName, groupType, proxyName); };

    const AppLocalizations& t = currentAppLocalizations();
    std::vector<tavik::PopupMenuItem> items;
    if (selection.menu.kind != SelectionMenuKind::none) {
      tavik::PopupMenuItem item;
      const bool select = selection.menu.kind == SelectionMenuKind::select;
      item.label = select ? t.select() : t.preferred();
      item.glyph = select ? checkCircleGlyph() : pinGlyph();
      item.checked = selection.menu.checked;
      item.onTap = [container, groupName, groupType, proxyName] { selectGroupProxy(*container, groupName, groupType, proxyName); };
      items.push_back(std::move(item));
    }
    if (isAddableToLocal(w.proxy, custom)) {
      tavik::PopupMenuItem item;
      item.label = t.addToLocalProxies();
      item.glyph = listPlusGlyph();
      item.onTap = [this, proxyName] {
        auto action = StateScope::containerOf(this->context()).read(proxiesActionProvider);
        _guard.run(action->addToLocalProxies(proxyName));
      };
      items.push_back(std::move(item));
    }
    return tk::make<tavik::ContextMenuRegion>(std::move(items), card);
  }

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

bool isGroupTypeName(const QString& type) { return getGroupType(type).has_value(); }

class ProxyDescState final : public tk::State<_ProxyDesc> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const Proxy& proxy = widget().proxy;
    QString text = proxy.type;
    if (isGroupTypeName(proxy.type)) {
      const SelectedProxyState real = _watches.watch(context, realSelectedProxyStateProvider(proxy.name));
      if (!real.proxyName.isEmpty() && real.proxyName != proxy.name) text += u'(' + real.proxyName + u')';
    }
    auto label = tk::make<tk::Text>(text, widget().style);
    label->maxLines = 1;
    label->overflow = tk::TextOverflow::ellipsis;
    return tk::make<tavik::TooltipText>(label);
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> _ProxyCardFrame::createState() const { return std::make_unique<ProxyCardFrameState>(); }
std::unique_ptr<tk::StateBase> _ProxyDesc::createState() const { return std::make_unique<ProxyDescState>(); }

// ---- DelayText

std::unique_ptr<tk::StateBase> DelayText::createState() const { return std::make_unique<DelayTextState>(); }

void DelayTextState::initState() { _focusListener = _focus.addListener([this] { _handleFocusChange(); }); }

void DelayTextState::dispose() { _focus.removeListener(_focusListener); }

void DelayTextState::_handleFocusChange() {
  const bool has = _focus.hasPrimaryFocus();
  if (has == _hasPrimaryFocus) return;
  setState([&] { _hasPrimaryFocus = has; });
}

void DelayTextState::_test() {
  auto action = StateScope::containerOf(context()).read(proxiesActionProvider);
  _guard.run(action->proxyDelayTest(widget().proxy, widget().testUrl));
}

tk::WidgetRef DelayTextState::_withFocusRing(tk::BuildContext& context, tk::WidgetRef child) {
  if (!_hasPrimaryFocus) return child;
  tk::BoxDecoration ring;
  ring.borderRadius = tk::BorderRadius::circular(4);
  ring.border = tavik::focusRingSide(tavik::Theme::of(context)->colorScheme);
  auto frame = tk::make<tk::Positioned>(tk::make<tk::IgnorePointer>(true, tk::make<tk::DecoratedBox>(ring)));
  frame->left = -3;
  frame->right = -3;
  frame->top = -2;
  frame->bottom = -2;
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{child, frame});
  stack->clipBehavior = tk::Clip::none;
  return stack;
}

tk::WidgetRef DelayTextState::build(tk::BuildContext& context) {
  const DelayText& w = widget();
  const DelayKey key{w.proxy.name, w.testUrl};
  const std::optional<qint64> delay = _watches.watch(context, delayProvider(key));
  const std::optional<DelayTestPhase> phase = _watches.watch(context, delayTestPhaseProvider(key));
  const QString failure = _watches.watch(context, delayFailureProvider(key));
  const double h = proxyLineHeightsOf(context).footnote;
  const tavik::ThemeDataRef theme = tavik::Theme::of(context);
  const AppLocalizations& t = AppLocalizations::of(context);

  const DelayArea area = delayAreaOf(delay, phase);
  tk::WidgetRef content;
  // `hint`: what the text does not say (why a test failed).
  // `told`: a result, read out as it arrives wherever the reader is.
  auto tapToTest = [this](tk::WidgetRef child, const QString& label, const QString& hint = QString(),
                          bool told = false) -> tk::WidgetRef {
    auto tap = tk::make<tk::GestureDetector>(child);
    tap->behavior = tk::HitTestBehavior::opaque;
    tap->onTap = [this] { _test(); };
    tap->excludeFromSemantics = true;
    tk::SemanticsProperties semantics;
    semantics.label = label;
    semantics.hint = hint;
    semantics.isButton = true;
    semantics.onTap = [this] { _test(); };
    if (told) semantics.liveRegion = tk::SemanticsLiveRegion::polite;
    auto node = tk::make<tk::Semantics>(semantics, tap);
    node->container = true;
    node->excludeChildren = true;
    return node;
  };
  switch (area) {
    case DelayArea::running: {
      auto spinner = tk::make<tk::SizedBox>(h, h, tk::make<tavik::ActivityIndicator>(h));
      tk::SemanticsProperties busy;
      busy.label = t.delayTest();
      busy.value = QStringLiteral("running");
      auto node = tk::make<tk::Semantics>(busy, spinner, tk::valueKey(QStringLiteral("running")));
      node->container = true;
      content = _withFocusRing(context, node);
      break;
    }
    case DelayArea::queued: {
      auto clock = tk::make<tavik::GlyphIcon>(queuedClockGlyph(), std::nullopt, h, withAlpha(theme->colorScheme.onSurfaceVariant, 0.38));
      tk::SemanticsProperties waiting;
      waiting.label = t.delayTest();
      waiting.value = QStringLiteral("queued");
      auto node = tk::make<tk::Semantics>(waiting, tk::make<tk::SizedBox>(h, h, clock), tk::valueKey(QStringLiteral("queued")));
      node->container = true;
      content = _withFocusRing(context, node);
      break;
    }
    case DelayArea::idle: {
      auto bolt = tk::make<tk::SizedBox>(h, h, tk::make<tavik::GlyphIcon>(lightningGlyph(), std::nullopt, h));
      auto hover = tk::make<tavik::HoverTooltip>(t.delayTest(), bolt);
      content = tk::make<tk::KeyedSubtree>(_withFocusRing(context, tapToTest(hover, t.delayTest())), tk::valueKey(QStringLiteral("idle")));
      break;
    }
    case DelayArea::result: {
      tk::TextStyle style = TS::of(AppTextStyle::caption2, context, true);
      style.color = DelayColorScheme::delayColor(theme->colorScheme, int(*delay));
      auto label = tk::make<tk::Text>(delayText(*delay, t), style);
      label->maxLines = 1;
      label->overflow = tk::TextOverflow::ellipsis;
      // A failed test tells why on hover, and to assistive technology as the description.
      const QString why = *delay <= 0 ? failure : QString();
      tk::WidgetRef shown = label;
      if (!why.isEmpty()) shown = tk::make<tavik::HoverTooltip>(why, label);
      content = tk::make<tk::KeyedSubtree>(_withFocusRing(context, tapToTest(shown, delayText(*delay, t), why, true)),
                                           tk::valueKey(QStringLiteral("result")));
      break;
    }
  }
  auto focus = tk::make<tk::Focus>(tk::make<tavik::FadeBox>(content, w.alignment), &_focus);
  focus->onKeyEvent = [this, area](tk::FocusNode&, const tk::KeyEvent& e) {
    if (e.type == tk::KeyEvent::Type::up) return tk::KeyEventResult::ignored;
    const bool activate = e.key == Qt::Key_Return || e.key == Qt::Key_Enter || e.key == Qt::Key_Space || e.key == Qt::Key_Select;
    if (!activate) return tk::KeyEventResult::ignored;
    if (area == DelayArea::idle || area == DelayArea::result) _test();
    return tk::KeyEventResult::handled;
  };
  return tk::make<tk::SizedBox>(std::nullopt, h, tk::make<tk::Align>(w.alignment, focus, 1.0));
}

}  // namespace ov
