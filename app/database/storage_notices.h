#pragma once

// What local storage tells the user while no screen is wired to it: the banners of a schema
// upgrade that kept a backup and of an optimistic write that was rolled back. The app shell
// installs a sink that shows the text as a banner; until then a notice is only logged.
// Notices may be raised on any thread; the sink is always called on the app's event loop.

#include <QString>

#include <functional>

namespace ov {

enum class StorageNoticeLevel { info, warning, error };

using StorageNoticeSink = std::function<void(const QString& text, StorageNoticeLevel level)>;

// Installs the sink (an empty one removes it); returns the one it replaces.
StorageNoticeSink setStorageNoticeSink(StorageNoticeSink sink);

// Logs "banner: " and the text, then hands it to the sink on the app's event loop.
void raiseStorageNotice(const QString& text, StorageNoticeLevel level);

// The notice when the preferences file held JSON that is not an object and was set aside (the
// catalogue's preferencesSetAsideTip in English).
inline constexpr char kPreferencesSetAsideTip[] =
    "The settings file was damaged; it was set aside and the app started with default settings";

// The notice when the database is opened read-only because its folder is (the catalogue's
// dataFolderReadOnlyTip in English).
inline constexpr char kDataFolderReadOnlyTip[] = "The data folder is read-only: the app shows what it holds but cannot save changes";

// The banner after a destructive upgrade kept a copy of the old file.
QString upgradeBackupNotice(const QString& backupPath);

}  // namespace ov
