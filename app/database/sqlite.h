#pragma once

// A thin layer over the SQLite C API: one connection, its prepared statements cached by SQL
// text, values always bound (never formatted into SQL), and a scoped transaction. A connection
// is used by one thread at a time (the database's writer thread, or a short-lived reader).

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ov {

// A failed SQLite call: the result code (extended), the library's message and what was done.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const QString& message);
  int code() const { return _code; }
  // An insert that met a row with the same primary key.
  bool isPrimaryKeyConflict() const;
  // The primary result code (SQLITE_FULL, SQLITE_CONSTRAINT, ...).
  int primaryCode() const { return _code & 0xff; }
  const QString& message() const { return _message; }

 private:
  int _code;
  QString _message;
};

// A bound or read value: NULL, an integer, a real or a text.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;

inline SqlValue sqlNull() { return std::monostate{}; }
inline SqlValue sqlValue(qint64 v) { return v; }
inline SqlValue sqlValue(int v) { return qint64(v); }
inline SqlValue sqlValue(bool v) { return qint64(v ? 1 : 0); }
inline SqlValue sqlValue(const QString& v) { return v; }
template <class T>
SqlValue sqlValue(const std::optional<T>& v) {
  return v ? sqlValue(*v) : sqlNull();
}

// Shares one QString among the equal texts a read decodes (a list's targets repeat), so each
// distinct text is converted and allocated once. Holds at most kMaxTexts distinct texts; past
// that, texts are decoded on their own.
class SqlTextPool {
 public:
  static constexpr size_t kMaxTexts = 4096;
  QString text(std::string_view utf8);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, QString, Hash, std::equal_to<>> _texts;
};

// One result row, its values in select order.
class SqlRow {
 public:
  explicit SqlRow(sqlite3_stmt* statement) : _statement(statement) {}
  int size() const;
  bool isNull(int column) const;
  qint64 integer(int column) const;
  std::optional<qint64> optionalInteger(int column) const;
  bool boolean(int column) const { return integer(column) != 0; }
  std::optional<bool> optionalBoolean(int column) const;
  QString text(int column) const;
  std::optional<QString> optionalText(int column) const;
  // optionalText through a pool, for a column whose texts repeat across rows.
  std::optional<QString> optionalText(int column, SqlTextPool& pool) const;
  // The UTF-8 bytes of a NOT NULL text column, valid until the cursor moves on.
  std::string_view utf8(int column) const;
  // The column's name as the select gives it.
  QString name(int column) const;

 private:
  sqlite3_stmt* _statement;
};

class SqliteConnection;

// Binds one statement's values in parameter order straight from the caller's fields, for bulk
// writes that would otherwise build a value list per statement. Texts are bound as UTF-8 kept in
// the binder until the statement has run, so SQLite need not copy them.
class SqlBinder {
 public:
  SqlBinder(const SqlBinder&) = delete;
  SqlBinder& operator=(const SqlBinder&) = delete;
  void null();
  void integer(qint64 v);
  void boolean(bool v) { integer(v ? 1 : 0); }
  void text(const QString& v);
  void optionalInteger(const std::optional<qint64>& v) { v ? integer(*v) : null(); }
  void optionalText(const std::optional<QString>& v) { v ? text(*v) : null(); }

 private:
  friend class SqliteConnection;
  SqlBinder(sqlite3_stmt* statement, const SqliteConnection& connection) : _statement(statement), _connection(connection) {}
  void check(int rc);
  void nullRest();
  sqlite3_stmt* _statement;
  const SqliteConnection& _connection;
  int _next = 1;
  // Blocks never move once made: the bound texts point into them.
  std::vector<std::unique_ptr<char[]>> _blocks;
  size_t _left = 0;
  char* _free = nullptr;
};

class SqliteConnection {
 public:
  enum class Mode { readWriteCreate, readOnly };

  // Opens the file; throws SqliteError.
  SqliteConnection(const QString& path, Mode mode = Mode::readWriteCreate);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs SQL text with no values (schema, pragmas); may hold several statements.
  void exec(const QString& sql);
  // Runs one statement with bound values; returns the number of rows it changed.
  qint64 run(const QString& sql, const QList<SqlValue>& values = {});
  // Runs one statement whose values `bind(SqlBinder&)` binds, every parameter in order; returns
  // the number of rows it changed.
  template <class F>
  qint64 runBound(const QString& sql, F&& bind) {
    Cursor cursor(*this, sql, {}, false);
    SqlBinder binder(cursor.statement(), *this);
    bind(binder);
    binder.nullRest();
    while (cursor.next()) {
    }
    return changes();
  }
  // Runs one select and calls `onRow` per row in order.
  template <class F>
  void select(const QString& sql, const QList<SqlValue>& values, F&& onRow) {
    Cursor cursor(*this, sql, values);
    while (cursor.next()) onRow(cursor.row());
  }
  // The first column of the first row, or none when there is no row or it is NULL.
  std::optional<qint64> selectInteger(const QString& sql, const QList<SqlValue>& values = {});

  int userVersion();
  void setUserVersion(int version);

  sqlite3* handle() const { return _db; }
  int cachedStatementCount() const { return int(_cache.size()); }
  // Compiled statements kept at most; past it the idle ones are finalized, half at a time.
  static constexpr size_t kStatementCacheLimit = 256;

  // Runs `body` in a transaction: BEGIN IMMEDIATE, COMMIT on return, ROLLBACK on a throw.
  // Nested calls become savepoints, so an inner failure rolls back only the inner part when the
  // outer body catches it.
  template <class F>
  decltype(auto) transaction(F&& body) {
    Transaction guard(*this);
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      guard.commit();
    } else {
      decltype(auto) result = body();
      guard.commit();
      return result;
    }
  }

 private:
  class Cursor {
   public:
    // Parameters past `values` are bound NULL unless `nullRest` is false (the caller binds them).
    Cursor(SqliteConnection& connection, const QString& sql, const QList<SqlValue>& values, bool nullRest = true);
    ~Cursor();
    bool next();
    SqlRow row() const { return SqlRow(_statement); }
    sqlite3_stmt* statement() const { return _statement; }

   private:
    void release();
    SqliteConnection& _connection;
    sqlite3_stmt* _statement;
    QString _sql;
    // The UTF-8 of every bound text, one after another, kept until the statement is reset so
    // SQLite need not copy them; sized before the first is written, so it never moves.
    std::unique_ptr<char[]> _texts;
  };

  class Transaction {
   public:
    explicit Transaction(SqliteConnection& connection);
    ~Transaction();
    void commit();

   private:
    SqliteConnection& _connection;
    std::string _savepoint;  // empty for the outermost
    bool _done = false;
  };

  friend class SqlBinder;
  sqlite3_stmt* prepared(const QString& sql);
  void trimCache();
  qint64 changes() const;
  [[noreturn]] void fail(int code, const QString& what) const;

  sqlite3* _db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> _cache;
  // The statement of the text used last: a batch runs one text many times, and a shared QString
  // is found without converting and hashing it again.
  QString _lastSql;
  sqlite3_stmt* _lastStatement = nullptr;
  int _transactionDepth = 0;
};

}  // namespace ov
