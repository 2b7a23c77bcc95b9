#pragma once

// The stored icon sets: listed in their order with their cover and number of icons, imported
// from an address or a file, renamed or given a new address, downloaded again, reordered and
// deleted; a tap opens the set's icons in a searchable grid (`_IconSetPreviewView`). Both pages
// watch the stored sets, so a change made anywhere shows at once.

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/common/search.h"
#include "app/common/ui/state_scope.h"
#include "app/models/common/icon_set.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class IconSetsAction;

class IconSetsView final : public tk::StatefulWidget {
 public:
  explicit IconSetsView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class IconSetsViewState final : public tk::State<IconSetsView> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  void handleImportFromUrl();
  void handleImportFromFile();
  void handleSync(IconSet set);
  // A remote set: its name and address in the named-URL form; a local set: its name.
  void handleEditOptions(IconSet set);
  void handleDelete(IconSet set);
  void handlePreview(const IconSet& set);

 private:
  // In the guarded run of the page's loading tag; a failure is an alert titled `title` (none: "Tip").
  void _run(std::function<QCoro::Task<IconSet>()> task, std::optional<QString> title = std::nullopt);
  QCoro::Task<void> importFromFile();

  IconSetsAction* _iconSetsAction = nullptr;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// One set's icons, searched by their labels; follows the set by id.
class _IconSetPreviewView final : public tk::StatefulWidget {
 public:
  explicit _IconSetPreviewView(qint64 id, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), id(id) {}
  qint64 id;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _IconSetPreviewViewState final : public tk::State<_IconSetPreviewView> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  void handleSearch(const QString& text);
  const QList<IconSetIcon>& visibleIcons() const { return _visible; }

 private:
  SearchQuery _query;
  QList<IconSetIcon> _visible;  // as the last build showed them
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
