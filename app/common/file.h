#pragma once

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

namespace ov {

// A failure of the file system: what failed, on which path, and the OS error number.
class FileSystemException : public std::runtime_error {
public:
    enum class Kind { other, pathNotFound, pathExists, pathAccess };

    FileSystemException(QString message, QString path, int osError);

    const QString& message() const noexcept { return _message; }
    const QString& path() const noexcept { return _path; }
    int osError() const noexcept { return _osError; }
    Kind kind() const noexcept;

private:
    QString _message;
    QString _path;
    int _osError;
};

// Moves `from` over `to`, replacing it; throws FileSystemException. Tests pass their own to
// reach the retry paths.
using RenameFunction = std::function<void(const QString& from, const QString& to)>;
void renameReplacing(const QString& from, const QString& to);

// Writes `text` as UTF-8 so that readers see either the old or the new content, never a part:
// a sibling temporary file (the path, ".", the process id, ".tmp"; an existing target's mode is
// kept) is written, flushed and synced to disk, then renamed over the target. Only file-system
// failures of the rename are retried, at most 10 attempts 50 ms apart on the app clock. On any
// failure the temporary file is removed, the target is left as it was and the failure is
// rethrown. Writes of one target are serialised: a second write waits for the first, so they
// never share the temporary file and the last one started wins. Each write first removes the
// temporary files of that target left by writers that no longer run (a crash mid-write); those
// of running writers are kept. With `mode` (permission bits) the temporary file is created with
// exactly that mode, so the target never holds the text under a wider one.
QCoro::Task<void> writeAsStringAtomically(QString path, QString text, RenameFunction rename = renameReplacing,
                                          std::optional<int> mode = std::nullopt);
// The same for bytes as they are.
QCoro::Task<void> writeAsBytesAtomically(QString path, QByteArray bytes, RenameFunction rename = renameReplacing,
                                         std::optional<int> mode = std::nullopt);

// Removes the temporary files of `target` ("<target>.<pid>.tmp", "<target>.<pid>.<n>.tmp") that
// writers which no longer run left behind (a crash between creating and renaming one); those of
// this process or of a running one are kept. Best effort: what cannot be removed stays.
void removeStaleTemporaries(const QString& target);

// Create the file and its folders when missing, then replace the content (no sync).
void safeWriteAsString(const QString& path, const QString& text);
void safeWriteAsBytes(const QString& path, const QByteArray& bytes);

// Copies `source` over `target`, creating the target's folders. A missing source is a
// FileSystemException (pathNotFound); nothing is created then.
void safeCopy(const QString& source, const QString& target);

// Whether the file starts with the armour line of an age-encrypted text.
bool isAgeEncrypted(const QString& path);

// Deletes the file, link or folder at `path` when it exists (a folder with its content when
// `recursive`); a missing entry is no failure. Links are removed, never followed.
void safeDelete(const QString& path, bool recursive = false);
// Deletes whatever is at `path`, a folder with everything in it.
void safeDeletePath(const QString& path);

// MD5 of the text's UTF-8 bytes as 32 lower-case hex digits.
QString toMd5(const QString& text);

}  // namespace ov
