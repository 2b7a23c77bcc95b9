#pragma once

// The rule providers page: the rule sets the app stores itself, local (typed or imported from a
// file) or remote (downloaded). It holds no list of its own: it shows the stored list as it
// changes and hands every change to the rule-provider action, under the `ruleProviders` busy
// flag, with failures shown through the dialogs service.

#include <QByteArray>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/common/ui/state_scope.h"
#include "app/models/clash_provider.h"
#include "app/models/file_info.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ClashProvidersAction;

class ClashProvidersView final : public tk::StatefulWidget {
 public:
  explicit ClashProvidersView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ClashProvidersViewState final : public tk::State<ClashProvidersView> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The text editor for `provider`, or for a new rule set ("Start from scratch").
  void handleToEditor(std::optional<ClashProvider> provider);
  // The content read-only: the core's text dump of a binary set, else the content file.
  void handlePreview(const ClashProvider& provider);
  // Downloads a remote rule set again.
  void handleSync(const ClashProvider& provider);
  void handleEditOptions(const ClashProvider& provider);
  // Asks first, naming the profiles that use it; deletes on a confirmation.
  void handleDelete(const ClashProvider& provider);
  void handleImportFromFile();
  void handleImportFromUrl();

 private:
  void handleTap(const ClashProvider& provider);
  tk::WidgetRef buildRow(tk::BuildContext& context, const QList<ClashProvider>& providers, int index);

  std::shared_ptr<ClashProvidersAction> _providersAction;
  tk::ScrollControllerRef _scrollController;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// The modification time of a rule set's content file, in the compact last-update form; nothing
// while the file does not exist. Read again when the rule set changes and whenever the
// `ruleProviders` busy flag falls.
class _RuleSetUpdateTime final : public tk::StatefulWidget {
 public:
  explicit _RuleSetUpdateTime(ClashProvider provider, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), provider(std::move(provider)) {}
  ClashProvider provider;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _RuleSetUpdateTimeState final : public tk::State<_RuleSetUpdateTime> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const std::optional<FileInfo>& fileInfo() const { return _fileInfo; }

 private:
  std::optional<FileInfo> _fileInfo;
  StateWatches _watches{this};
};

}  // namespace ov
