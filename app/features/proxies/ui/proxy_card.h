#pragma once

// The tile of one member of a proxy group: its name, its type (or what a nested group resolves
// to), the selection badge, and its delay area, which tests that one proxy. Pressing it selects
// the proxy in its group; its context menu offers the selection and "Add to local proxies".

#include "app/enum/proxies_view.h"
#include "app/enum/proxy_group.h"
#include "app/models/clash_config.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/focus/page_traversal.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace ov {

// A press on `proxyName` in its group: stores the selection (sent to the core after the quiet
// time), or, for a group the user cannot select, shows the "cannot be selected" warning.
void selectGroupProxy(ProviderContainer& container, const QString& groupName, GroupType groupType, const QString& proxyName);

class ProxyCard final : public tk::StatelessWidget {
 public:
  ProxyCard(QString groupName, Proxy proxy, GroupType groupType, ProxyCardType cardType,
            std::optional<QString> testUrl, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), groupName(std::move(groupName)), proxy(std::move(proxy)),
        groupType(groupType), cardType(cardType), testUrl(std::move(testUrl)) {}
  QString groupName;
  Proxy proxy;
  GroupType groupType;
  ProxyCardType cardType;
  std::optional<QString> testUrl;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The inner step of the card: watches only the selection and the profile's type, and rebuilds
// the badge, the selected state and the menu around the content laid out once by the card.
class _ProxyCardFrame final : public tk::StatefulWidget {
 public:
  _ProxyCardFrame(const ProxyCard& card, tk::WidgetRef name, tk::WidgetRef bottom)
      : groupName(card.groupName), proxy(card.proxy), groupType(card.groupType), name(std::move(name)),
        bottom(std::move(bottom)) {}
  QString groupName;
  Proxy proxy;
  GroupType groupType;
  tk::WidgetRef name;
  tk::WidgetRef bottom;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The type line; for a nested group also the real proxy its selection ends at: "Selector(hk)".
class _ProxyDesc final : public tk::StatefulWidget {
 public:
  _ProxyDesc(Proxy proxy, tk::TextStyle style) : proxy(std::move(proxy)), style(std::move(style)) {}
  Proxy proxy;
  tk::TextStyle style;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The delay area: the lightning that starts a test, the clock while queued, a spinner while
// running, then the time ("Failed", "Timeout"), which starts a new test when tapped. Focusable
// (skipped by Tab, reached with the right arrow from its card); Enter or Space tests.
class DelayText final : public tk::StatefulWidget {
 public:
  DelayText(Proxy proxy, std::optional<QString> testUrl, tk::Alignment alignment)
      : proxy(std::move(proxy)), testUrl(std::move(testUrl)), alignment(alignment) {}
  Proxy proxy;
  std::optional<QString> testUrl;
  tk::Alignment alignment;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class DelayTextState final : public tk::State<DelayText> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  tavik::SkipTraversalFocusNode& focusNode() { return _focus; }

 private:
  void _test();
  void _handleFocusChange();
  tk::WidgetRef _withFocusRing(tk::BuildContext& context, tk::WidgetRef child);
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
  tavik::SkipTraversalFocusNode _focus{QStringLiteral("DelayText")};
  tk::ListenerId _focusListener = 0;
  bool _hasPrimaryFocus = false;
};

}  // namespace ov
