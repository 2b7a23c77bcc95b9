#include "app/features/proxies/ui/proxies_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/proxies/ui/proxies_list_view.h"
#include "app/features/proxies/ui/proxies_tab_view.h"
#include "app/common/ui/glyphs/proxy_glyphs.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/progress.h"
#include "app/providers/proxy_view_state.h"

namespace ov {

namespace {

template <class E>
tavik::PopupMenuItem choiceEntry(const QString& label, E current, const std::vector<std::pair<E, QString>>& values,
                                 const std::function<void(E)>& choose) {
  tavik::PopupMenuItem entry;
  entry.label = label;
  for (const auto& [value, text] : values) {
    tavik::PopupMenuItem item;
    item.label = text;
    item.checked = value == current;
    item.onTap = [choose, value] { choose(value); };
    entry.children.push_back(std::move(item));
  }
  return entry;
}

}  // namespace

std::vector<tavik::PopupMenuItem> proxiesMenuItems(const ProxiesStyleProps& props,
                                                   const std::function<void(const ProxiesStyleProps&)>& update) {
  const AppLocalizations t = currentAppLocalizations();
  auto with = [props, update](auto field) {
    return [props, update, field](auto value) {
      ProxiesStyleProps next = props;
      next.*field = value;
      update(next);
    };
  };
  std::vector<tavik::PopupMenuItem> items;
  auto style = choiceEntry<ProxiesType>(t.style(), props.type, {{ProxiesType::tab, t.tab()}, {ProxiesType::list, t.list()}},
                                        with(&ProxiesStyleProps::type));
  style.section = tavik::PopupMenuSection{};
  items.push_back(std::move(style));
  items.push_back(choiceEntry<ProxiesSortType>(
      t.sort(), props.sortType,
      {{ProxiesSortType::none, t.defaultText()}, {ProxiesSortType::delay, t.delay()}, {ProxiesSortType::name, t.name()}},
      with(&ProxiesStyleProps::sortType)));
  items.push_back(choiceEntry<ProxiesLayout>(
      t.layout(), props.layout,
      {{ProxiesLayout::loose, t.loose()}, {ProxiesLayout::standard, t.standard()}, {ProxiesLayout::tight, t.tight()}},
      with(&ProxiesStyleProps::layout)));
  items.push_back(choiceEntry<ProxyCardType>(
      t.size(), props.cardType,
      {{ProxyCardType::loose, t.loose()}, {ProxyCardType::standard, t.standard()}, {ProxyCardType::compact, t.compact()}},
      with(&ProxiesStyleProps::cardType)));
  if (props.type == ProxiesType::list)
    items.push_back(choiceEntry<ProxiesIconStyle>(t.iconStyle(), props.iconStyle,
                                                  {{ProxiesIconStyle::filled, t.iconStyleFilled()},
                                                   {ProxiesIconStyle::plain, t.iconStylePlain()},
                                                   {ProxiesIconStyle::hidden, t.iconStyleHidden()}},
                                                  with(&ProxiesStyleProps::iconStyle)));
  tavik::PopupMenuItem hide;
  hide.label = t.hideTimeoutProxies();
  hide.checked = props.hideTimeoutProxies;
  hide.section = tavik::PopupMenuSection{};
  hide.onTap = [props, update] {
    ProxiesStyleProps next = props;
    next.hideTimeoutProxies = !props.hideTimeoutProxies;
    update(next);
  };
  items.push_back(std::move(hide));
  return items;
}

std::unique_ptr<tk::StateBase> ProxiesView::createState() const { return std::make_unique<ProxiesViewState>(); }

tk::WidgetRef ProxiesViewState::build(tk::BuildContext& context) {
  const ProxiesStyleProps props = _watches.watch(context, proxiesStyleSettingProvider);
  const bool loading = _watches.watch(context, loadingProvider(LoadingTag::proxies));
  const bool testing = _watches.watch(context, currentGroupDelayTestingProvider);
  _isTab = props.type == ProxiesType::tab;
  ProviderContainer& container = StateScope::containerOf(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  if (!_tabView) _tabView = tk::make<ProxiesTabView>(_jump, _tabViewKey);

  const bool list = props.type == ProxiesType::list;
  auto scaffold = tk::make<Scaffold>(list ? tk::make<ProxiesListView>() : _tabView);
  scaffold->title = t.proxies();
  scaffold->loading = loading;
  scaffold->avoidBottomInset = false;
  scaffold->searchState = std::make_shared<const AppBarSearchState>([&container](const QString& text) {
    container.notifier(queryProvider(QueryTag::proxies)).setValue(text);
  });
  if (_isTab) {
    tavik::IconButtonData test;
    test.glyph = lightningGlyph();
    test.tooltip = t.delayTest();
    test.isLoading = testing;
    test.onPressed = tavik::ActionRef([this] { _guard.run(delayTestCurrentTabGroup()); });
    scaffold->primaryAction = test;
    if (!widget().inSheet) {
      tavik::IconButtonData jump;
      jump.glyph = crosshairGlyph();
      jump.tooltip = t.scrollToSelected();
      jump.onPressed = tavik::ActionRef([target = _jump] { target->scrollToGroupSelected(); });
      scaffold->actions = {jump};
    }
  }
  if (!widget().inSheet)
    scaffold->menuItems = proxiesMenuItems(props, [&container](const ProxiesStyleProps& next) {
      container.notifier(proxiesStyleSettingProvider).setValue(next);
    });
  return scaffold;
}

}  // namespace ov
