#pragma once

// The backup action: makes a backup archive of everything the user keeps and hands it to a
// destination, and restores such an archive over the live data. Destination and source are the
// caller's functions, so one set of steps serves a local file and the WebDAV server.
//
// A restore replaces in this order: data files, database rows, settings. When the rows cannot be
// written, every file copied so far is put back (the overwritten ones from their saved copies,
// the new ones deleted), so the data folder, the tables and the settings are as before.
// Each operation works in its own folder in the app's temporary folder, removed on every exit.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/database/restore.h"
#include "app/enum/backup.h"
#include "app/models/dav_props.h"
#include "app/models/state_inputs.h"
#include "app/providers/actions/action.h"

namespace ov {

class Database;
class Picker;

// What the action uses of the rest of the program; tests put their own in.
struct BackupEnvironment {
  Database* database = nullptr;  // outlives the container
  // The stored local data format version (0 when never set).
  std::function<QCoro::Task<int>()> dataVersion;
  // After a restore: recheck which modules await consent, remove unused module files, start
  // their automatic update (by default through the MITM modules action).
  std::function<QCoro::Task<void>()> restoreMitmModules;
};

// By default the app's database and preferences.
extern const Provider<std::shared_ptr<BackupEnvironment>> backupEnvironmentProvider;

class BackupAction final : public Action {
 public:
  using Action::Action;

  // Receives the finished archive's path; answers whether it was delivered (false: cancelled).
  using Delivery = std::function<QCoro::Task<bool>(QString archivePath)>;
  // Receives a suggested download path; answers the archive to restore, or none (cancelled).
  using Source = std::function<QCoro::Task<std::optional<QString>>(QString suggestedPath)>;

  // The delivery's answer. Failures reach the caller after the work folder is removed.
  QCoro::Task<bool> backup(Delivery deliver);
  // False when cancelled, true when complete. An archive that is not a backup, or is damaged,
  // fails with MessageException invalidBackupFile; one from a newer version with
  // backupFromNewerVersion; in both cases nothing live has changed. An archive fetched from a
  // WebDAV server (`fetchedWith` its settings) keeps those settings whatever it carries: a
  // foreign archive must not point the next backup at another server.
  QCoro::Task<bool> restore(RestoreOption option, Source source, std::optional<DAVProps> fetchedWith = std::nullopt);
  // Puts read rows, staged files and (with `all`) the settings in place; `stagedRules` are
  // written from their file in place of `data.rules`.
  QCoro::Task<void> applyRestore(MigrationData data, RestoreOption option, QString stagingDir,
                                 std::optional<DAVProps> fetchedWith = std::nullopt,
                                 std::optional<StagedRules> stagedRules = std::nullopt);

 private:
  BackupEnvironment& environment();
  QCoro::Task<QString> createArchive(QString workDir);
  QCoro::Task<bool> backupIn(QString workDir, Delivery deliver);
  QCoro::Task<bool> restoreIn(QString workDir, RestoreOption option, Source source, std::optional<DAVProps> fetchedWith);
  std::weak_ptr<bool> aliveToken() const { return _alive; }

  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const ActionProvider<BackupAction> backupActionProvider;

// A local backup's ends over the platform's choosers: the archive offered under `fileName` where
// the user saves it (false when the dialog is cancelled), and the archive the user picks to
// restore (none when cancelled). `picker` outlives the returned functions.
BackupAction::Delivery deliverToChosenFile(Picker& picker, QString fileName);
BackupAction::Source archiveChosenByUser(Picker& picker);

}  // namespace ov
