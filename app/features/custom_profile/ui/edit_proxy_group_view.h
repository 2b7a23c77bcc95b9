#pragma once

// The editor of one proxy group of a field-by-field profile: name, type, icon, members, the
// optional settings, quick edit as YAML, saving and deleting. It edits the working copy that
// `proxyGroupProvider` holds for its sheet and stores nothing before a save whose checks pass.

#include <QList>
#include <QMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

#include "app/common/ordered_map.h"
#include "app/features/custom_profile/group_options.h"
#include "app/models/custom_issue.h"
#include "app/models/proxy_group.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/component.h"

namespace ov {

class EditProxyGroupView final : public tk::StatefulWidget {
 public:
  explicit EditProxyGroupView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  // The filter patterns go to the core this long after their last change.
  static constexpr tk::Duration kFilterCheckDelay = std::chrono::milliseconds(400);
};

class EditProxyGroupViewState final : public tk::State<EditProxyGroupView> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The save: of the action, the Enter key in the name field and the sheet's own save. A second
  // call while one runs does nothing.
  tk::Future<tk::Unit> handleSave();
  void handleQuickEdit();
  // The quick edit's apply step: the edited definition becomes the working copy, or the step
  // fails with the reason and nothing changes.
  QCoro::Task<void> applyQuickEdit(QString text);
  void handleDelete();
  void handleAddOption(QList<GroupOption> addable);
  void handleAddedOption(GroupOption option);
  void handleRemoveOption(GroupOption option);

  bool isNew() const { return _isNew; }
  bool saving() const { return _saving; }
  const QList<GroupOption>& shown() const { return _shown; }
  const QList<CustomIssue>& groupIssues() const { return _groupIssues; }
  const OrderedMap<qint64, QString>& filterErrors() const { return _filterErrors; }
  // What the banner lists.
  QList<CustomIssue> visibleIssues() const;

  // Longest quick-edit text taken, in characters: one group's definition is far shorter.
  static constexpr qsizetype kMaxQuickEditLength = 65536;

 private:
  ProxyGroup group() const;
  void updateGroup(const std::function<ProxyGroup(ProxyGroup)>& change);
  void checkGroup();
  void handleGroupIssues(QList<CustomIssue> issues);
  void scheduleFilterCheck();
  QCoro::Task<void> runFilterCheck(QList<QString> filters, quint64 seq);
  QCoro::Task<void> save();
  QCoro::Task<bool> saveProxyGroup();
  QCoro::Task<void> deleteGroup();

  tk::WidgetRef buildGeneral(tk::BuildContext& context, bool nameInvalid);
  tk::WidgetRef buildOptions(tk::BuildContext& context, const QList<CustomIssue>& fallbackIssues);
  tk::WidgetRef buildOption(tk::BuildContext& context, GroupOption option, const QList<CustomIssue>& fallbackIssues);
  void showTypeOptions();
  void showIconPicker(std::optional<QString> icon);
  void showPicker(GroupOption option);

  bool _isNew = false;
  QList<GroupOption> _shown;
  QMap<GroupOption, ProxyGroup> _removedSnapshots;
  int _revision = 0;
  bool _saveAttempted = false;
  bool _saving = false;
  tk::Timer _filterTimer;
  quint64 _filterCheckSeq = 0;
  OrderedMap<qint64, QString> _filterErrors;
  std::unique_ptr<ProxyGroupIssueCheck> _issueCheck;
  QList<CustomIssue> _groupIssues;
  qint64 _profileId = 0;
  ProviderContainer* _container = nullptr;  // the sheet's scope
  std::vector<ProviderSubscription> _subscriptions;
  tavik::ViewGuard _guard{this};
};

// Opens the editor in its nested form sheet for a stored group of the profile, or for a new
// Selector (id -1, no name) when `group` is none. Completes when the sheet closes.
tk::Future<tk::RouteResult> showEditProxyGroup(tk::BuildContext& context, qint64 profileId,
                                               std::optional<ProxyGroup> group);

}  // namespace ov
