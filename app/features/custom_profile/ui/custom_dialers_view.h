#pragma once

// The dialers of one custom profile: a row per custom proxy some group of the profile lists, with
// its stored dialer and dialer issues; a tap offers the proxies and groups that close no loop.

#include "app/common/ui/state_scope.h"
#include "app/models/custom_proxy.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class CustomProxyDialersView final : public tk::StatefulWidget {
 public:
  explicit CustomProxyDialersView(qint64 profileId, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CustomProxyDialersViewState final : public tk::State<CustomProxyDialersView> {
 public:
  void dispose() override { _guard.close(); }
  tk::WidgetRef build(tk::BuildContext& context) override;
  // The choice sheet for the proxy; a picked value is stored, a dismissed sheet changes nothing.
  void handleSelect(const CustomProxy& proxy);

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// One row: the proxy's name, its stored dialer beneath, and its dialer issues.
class _ProxyDialerItem final : public tk::StatefulWidget {
 public:
  _ProxyDialerItem(qint64 profileId, CustomProxy proxy, std::function<void()> onTap, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId), proxy(std::move(proxy)), onTap(std::move(onTap)) {}
  qint64 profileId;
  CustomProxy proxy;
  std::function<void()> onTap;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ProxyDialerItemState final : public tk::State<_ProxyDialerItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  StateWatches _watches{this};
};

}  // namespace ov
