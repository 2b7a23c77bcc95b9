#pragma once

// Every custom proxy of the app (shared by all custom profiles), with its issues: searched,
// selected, deleted, reordered (without a search), opened in the proxy editor, and edited all at
// once as share links, one per line, which the core turns into definitions and back. Leaving the
// page after a change re-applies the current profile when its groups name a proxy seen here.

#include <QSet>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "app/common/search.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/state_scope.h"
#include "app/models/custom_proxy.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ClashProvidersAction;

class CustomProxiesView final : public tk::StatefulWidget {
 public:
  explicit CustomProxiesView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CustomProxiesViewState final : public tk::State<CustomProxiesView> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The selected ids of proxies still stored (visible or hidden by the search).
  QSet<qint64> selection() const;
  void handleSearch(const QString& text);
  void handleToggleSelected(qint64 id);
  void handleSelectAll();
  // Asks first; only the visible selected proxies go, the hidden ones stay selected.
  void handleDelete();
  // The proxy editor for `proxy`, or for a new proxy when none.
  void handleAddOrUpdate(std::optional<CustomProxy> proxy);
  void handleReorder(int from, int to);
  // All proxies as share links in the text editor; saving stores the edited list.
  void handleQuickEdit();

 private:
  void track(const std::optional<QList<CustomProxy>>& loaded);
  QCoro::Task<void> deleteProxies(QSet<qint64> ids, QSet<qint64> rest);
  QCoro::Task<void> openQuickEdit(QList<CustomProxy> proxies);

  QList<CustomProxy> _proxies;  // all stored proxies, as the last build read them
  QList<CustomProxy> _visible;  // those the search lets through
  SearchQuery _query;
  AppBarSearchStateRef _search;  // one for the page's life: the scaffold tells searches apart by identity
  QSet<qint64> _selected;
  // For re-applying the current profile when the page is left after a change.
  std::shared_ptr<ClashProvidersAction> _providersAction;
  ProviderSubscription _proxiesSubscription;
  QSet<QString> _seenNames;
  std::optional<QList<CustomProxy>> _initialProxies;
  std::optional<QList<CustomProxy>> _latestProxies;
  tk::ScrollControllerRef _scrollController;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
