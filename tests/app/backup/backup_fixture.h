/*
 * Lets a test work on real files, archives and a database without touching the user's own. The
 * fixture makes its folders, then swaps in its own paths and keeps the former ones; its destructor
 * closes the database before putting them back. makeZip and writeBytes prepare input, while
 * zipEntryNames, readBytes and filesBelow read back what the code under test left on disk.
 */
#pragma once

// A data folder, a temporary folder and a real database in a fresh temporary directory, the
// app's paths pointed at them, and ZIP files made entry by entry (for damaged archives).

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <list>
#include <memory>

#include "app/common/data_protection.h"
#include "app/common/path.h"
#include "app/common/task_runner.h"
#include "app/database/database.h"
#include "app/models/profile.h"

namespace ov::test {

using ov::testing::await;

inline Profile profile(qint64 id) {
  Profile p = Profile::normal(QStringLiteral("p%1").arg(id));
  p.id = id;
  return p;
}

struct ZipEntry {
  QString name;
  QByteArray content;
  bool link = false;  // a Unix symbolic link whose target is the content
};

// Returns void because the ASSERT macros leave a function with a plain return; the caller goes on
// after a failure here.
inline void makeZip(const QString& path, const QList<ZipEntry>& entries) {
  int code = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  // The sources only borrow their bytes (last argument 0) and libzip reads them in zip_close, so
  // each copy has to live until then.
  std::list<QByteArray> kept;  // read at close
  for (const ZipEntry& e : entries) {
    kept.push_back(e.content);
    zip_source_t* source = zip_source_buffer(archive, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
    const zip_int64_t index = zip_file_add(archive, e.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << e.name.toStdString();
    // Nothing to compress: stored, so that archives of very many entries are quick to make.
    if (e.content.isEmpty()) zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    // The high 16 bits of the attributes hold the Unix mode: S_IFLNK | 0777 is 0xA1FF, stored as
    // 0xA1FF0000.
    if (e.link)
      zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

inline QStringList zipEntryNames(const QString& path) {
  QStringList names;
  int code = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!archive) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    names.append(QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)));
  zip_discard(archive);
  return names;
}

inline QByteArray readBytes(const QString& path) {
  QFile f(path);
  // The marker keeps a missing file apart from an empty one in a comparison.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Every file below `root`, as paths relative to it, sorted.
inline QStringList filesBelow(const QString& root) {
  QStringList out;
  QDir dir(root);
  for (const QFileInfo& info :
       dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    // A link to a folder is listed as an entry and not entered, so a cycle of links cannot recurse
    // for ever. A folder with nothing in it leaves no trace in the result.
    if (info.isDir() && !info.isSymLink()) {
      for (const QString& inner : filesBelow(info.filePath())) out.append(info.fileName() + "/" + inner);
    } else {
      out.append(info.fileName());
    }
  }
  out.sort();
  return out;
}

class BackupFixture : public ::testing::Test {
 protected:
  BackupFixture() {
    QDir().mkpath(home());
    QDir().mkpath(temp());
    _previousPaths = setAppPath(std::make_shared<AppPath>(
        AppDirectories{[h = home()] { return h; }, [] { return QString(); }, [t = temp()] { return t; },
                       [c = _dir.filePath("cache")] { return c; }}));
  }
  ~BackupFixture() override {
    if (_db) await(_db->close());
    setAppPath(_previousPaths);
  }

  QString home() const { return _dir.filePath("data"); }
  QString temp() const { return _dir.filePath("tmp"); }
  QString scratch(const QString& name) const { return _dir.filePath(name); }
  Database& db() {
    // Made at the first call, so a test that never asks has no database to close.
    if (!_db) _db = std::make_unique<Database>([p = home() + "/database.sqlite"] { return p; });
    return *_db;
  }

  // Declared first and so destroyed last: the folder is removed after the database object is gone.
  QTemporaryDir _dir;
  ScopedDataProtection _protection{std::make_shared<FakeDataProtection>()};
  std::shared_ptr<AppPath> _previousPaths;
  std::unique_ptr<Database> _db;
};

}  // namespace ov::test
