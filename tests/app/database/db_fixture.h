#pragma once

// A database in a fresh temporary folder, and a way to await its tasks from a test.

#include "app/common/data_protection.h"
#include "app/database/database.h"
#include "app/common/task_runner.h"
#include "app/models/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace ov::test {

using ov::testing::await;

class DatabaseTest : public ::testing::Test {
 protected:
  QString path() const { return _dir.filePath(QStringLiteral("database.sqlite")); }
  Database& db() {
    if (!_db) _db = std::make_unique<Database>([p = path()] { return p; });
    return *_db;
  }
  // A statement body run on the writer thread.
  template <typename F>
  auto on(F body) {
    return await(db().run(std::move(body)));
  }
  template <typename F>
  auto inTransaction(F body) {
    return await(db().transaction(std::move(body)));
  }

  QTemporaryDir _dir;
  ScopedDataProtection _protection{std::make_shared<FakeDataProtection>()};
  std::unique_ptr<Database> _db;
};

}  // namespace ov::test
