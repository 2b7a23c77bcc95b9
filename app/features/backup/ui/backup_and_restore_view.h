#pragma once

// The backup and restore page: the WebDAV account with a live reachability dot and its file,
// backup and restore rows (or "Please bind WebDAV"), a local backup and restore through the
// system's file dialogs, and the restore strategy. Work runs under the page's loading tag; a
// failure is an alert titled "Backup" or "Restore", a success an alert with its text, a cancel
// nothing. A restore first asks what to bring back; dismissing that asks nothing more.

#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/enum/backup.h"
#include "app/features/backup/webdav.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class BackupAndRestore final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class BackupAndRestoreState final : public tk::State<BackupAndRestore> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The page's operations, public for its tests.
  void backupOnLocal();
  void backupOnWebDAV();
  void restoreOnLocal();
  void restoreOnWebDAV();
  const DAVConnectionController& connection() const { return _connection; }

 private:
  QCoro::Task<void> restoreFrom(bool webdav);
  tk::WidgetRef remoteSection(tk::BuildContext& context, const std::optional<DAVProps>& dav);
  DAVConnectionController _connection;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// "Restore profiles only" (onlyProfiles) and "Restore all data" (all); none when dismissed.
class RestoreOptionsDialog final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
