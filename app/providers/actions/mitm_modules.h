#pragma once

// The MITM module store: every module's text file, the resource files modules refer to, and the
// module records that go with them. Modules are made and edited from a text (their resources
// downloaded and their inline scripts written beside them), get attachments, record the user's
// consent, are re-checked after a restore, and unreferenced files are swept.
//
// A module whose content runs scripts or asks for consent is never left enabled without the
// user's agreement. Files being written or about to be referred to are in the in-use list, which
// the sweep never deletes; sweeps run one at a time.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "app/common/future.h"
#include "app/common/ordered_map.h"
#include "app/models/mitm_module.h"
#include "app/models/mitm_modules/content.h"
#include "app/models/state_inputs.h"
#include "app/providers/actions/action.h"

namespace ov {

class MitmModules;

// The module's content read on a background worker with its arguments and stored resources.
// A text the reader refuses fails the task with its MessageException.
QCoro::Task<MitmModuleContent> parseMitmModuleInBackground(MitmModuleSource source);

class MitmModulesAction final : public Action {
 public:
  // Downloaded resources and attachments above this are refused.
  static constexpr qint64 kMaxResourceBytes = 16LL * 1024 * 1024;

  explicit MitmModulesAction(Ref& ref);
  ~MitmModulesAction() override;

  // A new module from the text, stored at the top of the list.
  QCoro::Task<MitmModule> create(QString text);
  // The stored module with a new text. A module removed meanwhile gets no record: the given one
  // is returned and its files are left to the sweep.
  QCoro::Task<MitmModule> edit(MitmModule module, QString text);
  // Stores the bytes as the module's resource `name`. MessageException above the size limit.
  QCoro::Task<void> attach(MitmModule module, QString name, QByteArray bytes);
  void putModule(const MitmModule& module, bool first = false);
  // agreed true: enabled and agreed; false: disabled and refused; none: enabled, answer kept.
  QCoro::Task<void> recordConsent(qint64 id, bool asksConsent, std::optional<bool> agreed = std::nullopt);
  // Reads every stored module's file again; one that cannot be read counts as asking for consent.
  QCoro::Task<void> recheckConsent();
  // One sweep of unreferenced files, after the earlier ones.
  QCoro::Task<void> clean();
  // Modules are never downloaded again from their address.
  QCoro::Task<void> autoUpdate();

  const QList<QString>& inUse() const { return _inUse; }

 private:
  using Files = std::shared_ptr<QList<QString>>;

  MitmModules& copy() const;
  QCoro::Task<QList<MitmModule>> _loaded();
  QCoro::Task<std::optional<MitmModule>> _current(qint64 id);
  QCoro::Task<QList<MitmModule>> _query();
  QCoro::Task<MitmModuleContent> _read(MitmModule module, OrderedMap<QString, QString> arguments);
  QCoro::Task<MitmModule> _save(MitmModule module, QString text, bool isNew);
  QCoro::Task<MitmModule> _saveSteps(MitmModule module, QString text, bool isNew, Files files);
  QCoro::Task<std::optional<QString>> _download(QString url, std::optional<QString> previous, Files files);
  QCoro::Task<QString> _storeResource(QString key, QByteArray bytes);
  QCoro::Task<void> _cleanAfterSave();
  QCoro::Task<void> _sweep();
  void _use(const QString& name) { _inUse.append(name); }
  void _release(const QList<QString>& names);

  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  QList<QString> _inUse;
  SharedFuture<void> _deletions;
};

extern const ActionProvider<MitmModulesAction> mitmModulesActionProvider;

}  // namespace ov
