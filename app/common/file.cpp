/*
 * Writes, copies and deletes files, and reports failed operations as FileSystemException. The
 * atomic write goes through a temporary file beside the target: it waits for its turn, clears
 * leftovers of ended processes, writes and flushes the temporary, sets its mode and renames it
 * over the target, so a reader meets either the old content or the new. Turns are kept per target
 * path in one map shared within the process. The plain writers use the same low-level helpers but
 * change the target in place.
 */
#include "app/common/file.h"

#include "app/common/clock.h"
#include "app/common/future.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace fs = std::filesystem;

namespace {

constexpr int kRenameAttempts = 10;
constexpr std::chrono::milliseconds kRenameRetryDelay(50);
constexpr char kAgeArmour[] = "-----BEGIN AGE ENCRYPTED FILE-----";

fs::path toPath(const QString& path) { return fs::path(path.toStdString()); }

QString composeWhat(const QString& message, const QString& path, int osError) {
    QString text = message;
    if (!path.isEmpty()) text += QStringLiteral(", path = '%1'").arg(path);
    if (osError != 0) text += QStringLiteral(" (%1, errno = %2)").arg(QString::fromLocal8Bit(std::strerror(osError))).arg(osError);
    return text;
}

[[noreturn]] void throwFs(const QString& message, const QString& path, int osError) {
    throw FileSystemException(message, path, osError);
}

void createDirectories(const QString& dir) {
    if (dir.isEmpty()) return;
    std::error_code ec;
    fs::create_directories(toPath(dir), ec);
    if (ec) throwFs(QStringLiteral("Creation of the folder failed"), dir, ec.value());
}

QString parentOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// write may take fewer bytes than offered: of 10 bytes it may take 6, and the next round offers
// the 4 from offset 6. A call interrupted by a signal is repeated.
void writeAll(int fd, const QByteArray& bytes, const QString& path) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwFs(QStringLiteral("Write failed"), path, errno);
        }
        written += n;
    }
}

// Replaces the file's content; with `sync` the data reach the disk before it returns.
void writeFile(const QString& path, const QByteArray& bytes, bool sync, int mode = 0666) {
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throwFs(QStringLiteral("Cannot open file"), path, errno);
    try {
        writeAll(fd, bytes, path);
        if (sync && ::fsync(fd) != 0) throwFs(QStringLiteral("Flush failed"), path, errno);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Stands outside the try block, so a failed close does not close the descriptor a second time.
    // Closing can still bring up a write error, which is why its result counts.
    if (::close(fd) != 0) throwFs(QStringLiteral("Close failed"), path, errno);
}

void removeQuietly(const QString& path) {
    std::error_code ec;
    fs::remove(toPath(path), ec);
}

// Whether the process with this id still runs. A zombie has ended, though its id stays taken
// until its parent reaps it.
bool processRuns(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;  // cannot tell: treat as running
    // The process name in parentheses may itself hold spaces and ")", so the state is looked for
    // after the last one: in "42 (a) b) Z 1" it is Z.
    const size_t end = line.rfind(')');
    if (end == std::string::npos || end + 2 >= line.size()) return true;
    const char state = line[end + 2];
    return state != 'Z' && state != 'X';
}

// The writer's process id in the name of a temporary file of `targetName`: "<target>.<pid>.tmp",
// or "<target>.<pid>.<n>.tmp" as other writers of the app name theirs; 0 when it is none.
pid_t temporaryWriter(const std::string& name, const std::string& targetName) {
    static constexpr std::string_view kSuffix = ".tmp";
    if (name.size() <= targetName.size() + 1 + kSuffix.size() || name.compare(0, targetName.size(), targetName) != 0 ||
        name[targetName.size()] != '.' || !name.ends_with(kSuffix))
        return 0;
    // For the target "c.yaml", "c.yaml.812.tmp" leaves "812" and "c.yaml.812.3.tmp" leaves
    // "812.3", both giving 812, while "c.yaml.bak.tmp" gives 0. The size check above keeps this
    // length from dropping below 1.
    const std::string_view middle(name.data() + targetName.size() + 1, name.size() - targetName.size() - 1 - kSuffix.size());
    const size_t dot = middle.find('.');
    const std::string_view pid = middle.substr(0, dot);
    const std::string_view serial = dot == std::string_view::npos ? std::string_view("0") : middle.substr(dot + 1);
    const auto digits = [](std::string_view t) {
        return !t.empty() && t.size() <= 10 && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(pid) || !digits(serial)) return 0;
    const long long value = std::stoll(std::string(pid));
    return value > 0 && value <= std::numeric_limits<pid_t>::max() ? pid_t(value) : 0;
}

// Writes of one target wait for the one before: key is the absolute target path.
QHash<QString, SharedFuture<void>>& pendingWrites() {
    static QHash<QString, SharedFuture<void>> writes;
    return writes;
}

// A place in the queue for one target, held as long as the object lives. The constructor picks up
// the last future under the key and leaves its own there, so of three writes B waits for A and C
// for B. No lock guards the map, so turns must be taken and given back on one thread.
class TargetTurn final {
public:
    explicit TargetTurn(QString key) : _key(std::move(key)) {
        auto& writes = pendingWrites();
        _previous = writes.value(_key);
        writes.insert(_key, _mine.future());
    }
    ~TargetTurn() {
        auto& writes = pendingWrites();
        // A later writer may have put its own future here already; removing that one would let the
        // next writer start beside it.
        if (writes.value(_key) == _mine.future()) writes.remove(_key);
        _mine.complete();
    }
    TargetTurn(const TargetTurn&) = delete;
    TargetTurn& operator=(const TargetTurn&) = delete;
    const SharedFuture<void>& previous() const { return _previous; }

private:
    QString _key;
    SharedFuture<void> _previous;
    Completer<void> _mine;
};

}  // namespace

void removeStaleTemporaries(const QString& target) {
    const fs::path path = toPath(target);
    const std::string targetName = path.filename().string();
    std::error_code ec;
    fs::directory_iterator it(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const pid_t writer = temporaryWriter(it->path().filename().string(), targetName);
        // A temporary of this process, or of one that still runs, may be in use at this moment.
        if (writer == 0 || writer == ::getpid() || processRuns(writer)) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

// The base class is built first, so composeWhat reads the message and path before they are moved
// from.
FileSystemException::FileSystemException(QString message, QString path, int osError)
    : std::runtime_error(composeWhat(message, path, osError).toStdString()),
      _message(std::move(message)),
      _path(std::move(path)),
      _osError(osError) {}

FileSystemException::Kind FileSystemException::kind() const noexcept {
    switch (_osError) {
    case ENOENT:
    case ENOTDIR: return Kind::pathNotFound;
    case EEXIST:
    case ENOTEMPTY: return Kind::pathExists;
    case EACCES:
    case EPERM:
    case EROFS: return Kind::pathAccess;
    default: return Kind::other;
    }
}

void renameReplacing(const QString& from, const QString& to) {
    if (::rename(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) != 0)
        throwFs(QStringLiteral("Cannot rename file to '%1'").arg(to), from, errno);
}

QCoro::Task<void> writeAsStringAtomically(QString path, QString text, RenameFunction rename, std::optional<int> mode) {
    co_await writeAsBytesAtomically(std::move(path), text.toUtf8(), std::move(rename), mode);
}

QCoro::Task<void> writeAsBytesAtomically(QString path, QByteArray bytes, RenameFunction rename, std::optional<int> mode) {
    // Taken before the first co_await, so writes of one target run in the order they reach this
    // line. The destructor ends the turn on success and failure alike.
    TargetTurn turn(QFileInfo(path).absoluteFilePath());
    if (turn.previous().isValid()) {
        try {
            co_await turn.previous();
        } catch (...) {
            // The earlier write reported its own failure.
        }
    }
    // The same folder normally means the same file system, which rename needs to replace the
    // target in one step. The process id marks the owner for removeStaleTemporaries, and the turn
    // keeps two writes of this process off the same name.
    const QString temp = path + QLatin1Char('.') + QString::number(::getpid()) + QStringLiteral(".tmp");
    removeStaleTemporaries(path);
    std::exception_ptr failure;
    try {
        createDirectories(parentOf(temp));
        struct stat existing {};
        // Looked up before the rename, because the new file replaces the old one together with its
        // mode: a target with 0600 stays 0600 unless `mode` says otherwise.
        const bool hasTarget = ::stat(path.toLocal8Bit().constData(), &existing) == 0;
        // Flushed before the rename, so the target's name does not come to stand for data that is
        // not yet on the disk.
        writeFile(temp, bytes, true, mode.value_or(0666));
        // The umask may only narrow a fixed mode at creation; set it exactly.
        if (mode) ::chmod(temp.toLocal8Bit().constData(), *mode);
        else if (hasTarget) ::chmod(temp.toLocal8Bit().constData(), existing.st_mode & 07777);
        for (int attempt = 1;; ++attempt) {
            // co_await is not allowed inside a handler, so this flag carries the retry out of it.
            // Ten attempts have nine waits of 50 ms between them, 450 ms in all, before the last
            // failure is passed on.
            bool again = false;
            try {
                rename(temp, path);
            } catch (const FileSystemException&) {
                // Another process may hold the target open for a moment.
                if (attempt >= kRenameAttempts) throw;
                again = true;
            }
            if (!again) break;
            co_await delay(kRenameRetryDelay);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        removeQuietly(temp);
        std::rethrow_exception(failure);
    }
}

void safeWriteAsString(const QString& path, const QString& text) { safeWriteAsBytes(path, text.toUtf8()); }

// Truncates and rewrites the target itself, with no temporary file, flush or turn.
void safeWriteAsBytes(const QString& path, const QByteArray& bytes) {
    createDirectories(parentOf(path));
    writeFile(path, bytes, false);
}

void safeCopy(const QString& source, const QString& target) {
    std::error_code ec;
    const auto status = fs::status(toPath(source), ec);
    // Checked before any folder is made, so a missing source leaves no new folders at the target.
    if (ec || !fs::exists(status)) throwFs(QStringLiteral("Cannot copy a missing file"), source, ec ? ec.value() : ENOENT);
    createDirectories(parentOf(target));
    fs::copy_file(toPath(source), toPath(target), fs::copy_options::overwrite_existing, ec);
    if (ec) throwFs(QStringLiteral("Cannot copy file to '%1'").arg(target), source, ec.value());
}

bool isAgeEncrypted(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwFs(QStringLiteral("Cannot open file"), path, errno);
    // The length without the closing null, 34 characters. A shorter file ends the loop early and
    // gives false.
    constexpr size_t kLength = sizeof(kAgeArmour) - 1;
    char head[kLength];
    size_t got = 0;
    while (got < kLength) {
        const ssize_t n = ::read(fd, head + got, kLength - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throwFs(QStringLiteral("Read failed"), path, error);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == kLength && std::memcmp(head, kAgeArmour, kLength) == 0;
}

void safeDelete(const QString& path, bool recursive) {
    std::error_code ec;
    // Does not follow links: a link to a folder is removed while the folder's content stays, and a
    // dangling link still counts as existing.
    const auto status = fs::symlink_status(toPath(path), ec);
    if (ec || !fs::exists(status)) {
        if (!ec || ec == std::errc::no_such_file_or_directory) return;
        throwFs(QStringLiteral("Deletion failed"), path, ec.value());
    }
    if (fs::is_directory(status) && recursive) fs::remove_all(toPath(path), ec);
    else fs::remove(toPath(path), ec);
    if (ec) throwFs(QStringLiteral("Deletion failed"), path, ec.value());
}

void safeDeletePath(const QString& path) { safeDelete(path, true); }

QString toMd5(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

}  // namespace ov
