#pragma once

// The editor of one custom proxy, shown in a nested form sheet over a working copy in
// `customProxyProvider`: its basic info, the rows of its type's fields, the options the user
// added, the quick edit through one share link, the problems found locally and by the core while
// typing, saving and deleting. Nothing is stored until the user saves.

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "app/common/clock.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/proxy_editor_logic.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

namespace ov {

class _EditCustomProxyView final : public tk::StatefulWidget {
 public:
  explicit _EditCustomProxyView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  // The check by the core waits this long after the definition's last change.
  static constexpr std::chrono::milliseconds kValidateDelay{400};
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _EditCustomProxyViewState final : public tk::State<_EditCustomProxyView> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool isNew() const { return _isNew; }
  const QList<ProxyField>& shown() const { return _rows.shown; }
  const std::optional<QString>& coreError() const { return _coreError; }
  bool saveAttempted() const { return _saveAttempted; }
  int fieldGeneration() const { return _fieldGeneration; }
  // The issues the banner shows now.
  QList<CustomIssue> shownIssues();

  // Editing (each replaces the working copy at once).
  void update(const QString& key, const Json& value);
  void updateField(ProxyField field, const Json& value);
  void updateOption(ProxyField field, const Json& value);
  void handleAddOption(const QList<ProxyField>& hidden);
  void handleAddedOption(ProxyField field);
  void handleRemoveOption(ProxyField field);
  void handleSelectType();
  void handleSelectChoice(ProxyField field);
  void toggleSecret(const QString& key);

  // Checks, quick edit, saving and deleting.
  void scheduleValidate();
  QCoro::Task<void> handleQuickEdit();
  void fillFromLink(const Json& map);
  QCoro::Task<void> handleSave();
  QCoro::Task<void> handleDelete();

 private:
  ProviderContainer& scope();
  CustomProxy edited();
  void setEdited(const CustomProxy& proxy);
  void apply(ProxyEditorWrite write);
  QCoro::Task<void> validate();
  void closeWhenOnTop();
  QCoro::Task<bool> saveCustomProxy(std::function<void(QString)> onRejected);
  tk::Future<std::optional<QString>> selectChoice(const QList<QString>& choices,
                                                  std::function<std::optional<QString>(const CustomProxy&)> selectedOf,
                                                  const QString& title);

  tk::WidgetRef buildTextItem(const QString& key, int maxLength, const QString& label, const QString& value,
                              std::function<void(const Json&)> onChanged, bool digitsOnly = false,
                              std::optional<QString> hintText = std::nullopt, bool invalid = false,
                              tk::WidgetRef leading = nullptr, bool policyName = false);
  tk::WidgetRef buildSecretItem(const QString& key, const QString& label, const QString& value,
                                std::function<void(const Json&)> onChanged, std::optional<QString> hintText,
                                tk::WidgetRef leading = nullptr);
  tk::WidgetRef buildListItem(const CustomProxy& proxy, int maxLength, const QList<QString>& path, const QString& label,
                              tk::WidgetRef leading = nullptr);
  tk::WidgetRef buildMapItem(const CustomProxy& proxy, ProxyField field, tk::WidgetRef leading, const QString& label);
  tk::WidgetRef buildField(const CustomProxy& proxy, ProxyField field, tk::WidgetRef leading = nullptr);
  std::vector<tk::WidgetRef> buildEasyTierSection(const CustomProxy& proxy);
  std::vector<tk::WidgetRef> buildOptions(const CustomProxy& proxy);
  std::optional<QString> requiredHint(const CustomProxy& proxy, const QString& key);

  bool _isNew = false;
  ProxyOptionRows _rows;
  QSet<QString> _revealedSecrets;
  int _fieldGeneration = 0;
  TimerHandle _validateTimer;
  int _validateGeneration = 0;
  std::optional<QString> _coreError;
  bool _saving = false;
  bool _saveAttempted = false;
  ProviderSubscription _definitionWatch;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// Opens the editor in its nested form sheet for the stored proxy with this id, or for a new
// proxy (named "", type "ss") when the id is -1 or names no stored proxy. Completes when the
// sheet closes.
tk::Future<tk::RouteResult> showEditCustomProxySheet(tk::BuildContext& context, qint64 proxyId);

}  // namespace ov
