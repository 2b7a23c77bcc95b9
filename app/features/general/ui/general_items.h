#pragma once

// The general page's own rows: each watches the one value it shows and writes through the
// settings notifiers. The switch and text rows are the shared settings rows; these are the rows
// that show or open something of their own.

#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

namespace ov {

// A switch on one value of a settings record (the app settings, the network settings or the
// patch): flipping it hands the record's notifier the current record with that one value changed.
template <class Provider, class Record>
std::shared_ptr<ConfigToggleItem> settingToggle(const Provider& provider, bool (*select)(const Record&),
                                                std::function<QString(const AppLocalizations&)> title,
                                                Record (*change)(const Record&, bool)) {
  const Provider* p = &provider;  // the providers are process-wide constants
  return tk::make<ConfigToggleItem>(
      [p, select](StateWatches& watches, const tk::BuildContext& context) { return watches.select(context, *p, select); },
      std::move(title),
      [p, change](ProviderContainer& container, const bool& on) {
        container.notifier(*p).update([&](const Record& record) { return change(record, on); });
      });
}

// "User-Agent": the patch's global agent, else "Default"; opens the user agents page.
class UaItem final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// "Port": the mixed port; opens the ports form in the form sheet and waits until it closes.
class PortItem final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class PortItemState final : public tk::State<PortItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  // Completes when the sheet has closed; it returns nothing.
  tk::Future<tk::RouteResult> handleShowPortForm();

 private:
  StateWatches _watches{this};
};

// "Hosts": the patch's hosts map, opened in the map editor with the MITM modules that take a host
// over named under it; a saved map replaces the patch's.
class HostsItem final : public tk::StatefulWidget {
 public:
  explicit HostsItem(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class HostsItemState final : public tk::State<HostsItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// The inbound rows; the secret row follows the controller, the account and password rows follow
// authentication, both watched.
class InboundSection final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Rows the page builds without state of their own.
tk::WidgetRef externalControllerSecretItem();
tk::WidgetRef authenticationItem();
tk::WidgetRef authenticationAccountItem();
tk::WidgetRef authenticationPasswordItem();
tk::WidgetRef delayTestTimeoutItem();
tk::WidgetRef appendSystemDnsItem();

}  // namespace ov
