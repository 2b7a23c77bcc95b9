#include "app/database/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace ov {

SqliteError::SqliteError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), _code(code), _message(message) {}

bool SqliteError::isPrimaryKeyConflict() const { return _code == SQLITE_CONSTRAINT_PRIMARYKEY; }

QString SqlTextPool::text(std::string_view utf8) {
  if (auto it = _texts.find(utf8); it != _texts.end()) return it->second;
  QString decoded = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  if (_texts.size() < kMaxTexts) _texts.emplace(std::string(utf8), decoded);
  return decoded;
}

namespace {

// A column's value, read once per access: the value functions skip the statement API's entry
// checks, which the type, text and length calls would each repeat. The value is unprotected,
// which is sound here: a connection is used by one thread at a time.
sqlite3_value* columnValue(sqlite3_stmt* statement, int column) { return sqlite3_column_value(statement, column); }

bool isNullValue(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

std::string_view utf8Of(sqlite3_value* v) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return std::string_view(bytes ? bytes : "", size_t(sqlite3_value_bytes(v)));
}

}  // namespace

int SqlRow::size() const { return sqlite3_column_count(_statement); }

bool SqlRow::isNull(int column) const { return sqlite3_column_type(_statement, column) == SQLITE_NULL; }

qint64 SqlRow::integer(int column) const {
  sqlite3_value* v = columnValue(_statement, column);
  if (isNullValue(v)) throw SqliteError(SQLITE_MISMATCH, QStringLiteral("NULL in NOT NULL column ") + name(column));
  return sqlite3_value_int64(v);
}

std::optional<qint64> SqlRow::optionalInteger(int column) const {
  sqlite3_value* v = columnValue(_statement, column);
  if (isNullValue(v)) return std::nullopt;
  return sqlite3_value_int64(v);
}

std::optional<bool> SqlRow::optionalBoolean(int column) const {
  sqlite3_value* v = columnValue(_statement, column);
  if (isNullValue(v)) return std::nullopt;
  return sqlite3_value_int64(v) != 0;
}

QString SqlRow::text(int column) const {
  const std::string_view bytes = utf8(column);
  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::optional<QString> SqlRow::optionalText(int column) const {
  sqlite3_value* v = columnValue(_statement, column);
  if (isNullValue(v)) return std::nullopt;
  const std::string_view bytes = utf8Of(v);
  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::optional<QString> SqlRow::optionalText(int column, SqlTextPool& pool) const {
  sqlite3_value* v = columnValue(_statement, column);
  if (isNullValue(v)) return std::nullopt;
  return pool.text(utf8Of(v));
}

std::string_view SqlRow::utf8(int column) const {
  sqlite3_value* v = columnValue(_statement, column);
  if (isNullValue(v)) throw SqliteError(SQLITE_MISMATCH, QStringLiteral("NULL in NOT NULL column ") + name(column));
  return utf8Of(v);
}

QString SqlRow::name(int column) const { return QString::fromUtf8(sqlite3_column_name(_statement, column)); }

namespace {

// Set once, before SQLite's first use in the process. Its allocation statistics took a global
// lock on every allocation and free (about 2 % of a large insert's instructions); nothing here
// reads them. Each connection is opened without its own lock too (one thread at a time).
void configureSqliteOnce() {
  static const bool configured = [] {
    // SQLITE_MISUSE when something initialised SQLite first: its settings then stand.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

}  // namespace

namespace {

// Opens `name`; throws SqliteError.
sqlite3* openDatabase(const QString& path, const QByteArray& name, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    sqlite3_close_v2(db);
    throw SqliteError(rc, QStringLiteral("Cannot open database ") + path + QStringLiteral(": ") + message);
  }
  sqlite3_extended_result_codes(db, 1);
  return db;
}

// "file:" + the path with every byte a URI could read otherwise percent-encoded.
QByteArray immutableUri(const QString& path) {
  return QByteArrayLiteral("file:") + path.toUtf8().toPercentEncoding("/") + QByteArrayLiteral("?immutable=1");
}

}  // namespace

SqliteConnection::SqliteConnection(const QString& path, Mode mode) {
  configureSqliteOnce();
  const int flags = mode == Mode::readOnly ? SQLITE_OPEN_READONLY
                                           : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  _db = openDatabase(path, path.toUtf8(), flags);
  if (mode != Mode::readOnly) return;
  // A file in WAL mode is read through its shared-memory file, which a read-only folder cannot
  // hold when it is not there yet: then the file is read as it stands (no one can write it).
  if (sqlite3_exec(_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) return;
  sqlite3_close_v2(_db);
  _db = nullptr;
  _db = openDatabase(path, immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

SqliteConnection::~SqliteConnection() {
  for (auto& [sql, statement] : _cache) sqlite3_finalize(statement);
  sqlite3_close_v2(_db);
}

void SqliteConnection::fail(int code, const QString& what) const {
  throw SqliteError(code, what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(_db)));
}

void SqliteConnection::exec(const QString& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(error);
    throw SqliteError(sqlite3_extended_errcode(_db), message + QStringLiteral(" (in: ") + sql + u')');
  }
}

sqlite3_stmt* SqliteConnection::prepared(const QString& sql) {
  // Same characters at the same address: the same text (isSharedWith would also match any two
  // literals, which have no shared header).
  if (_lastStatement && sql.constData() == _lastSql.constData() && sql.size() == _lastSql.size()) return _lastStatement;
  std::string key = sql.toStdString();
  if (auto it = _cache.find(key); it != _cache.end()) {
    _lastSql = sql;
    _lastStatement = it->second;
    return it->second;
  }
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v3(_db, key.c_str(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) fail(rc, QStringLiteral("Cannot prepare ") + sql);
  if (_cache.size() >= kStatementCacheLimit) trimCache();
  _cache.emplace(std::move(key), statement);
  _lastSql = sql;
  _lastStatement = statement;
  return statement;
}

void SqliteConnection::trimCache() {
  // Texts built per chunk size (IN lists, multi-row inserts) would otherwise keep a compiled
  // statement for every size ever used. A statement stepping further up the stack stays: its
  // cursor resets it when done. Half goes at once, so trimming is rare.
  for (auto it = _cache.begin(); it != _cache.end() && _cache.size() > kStatementCacheLimit / 2;) {
    if (sqlite3_stmt_busy(it->second)) {
      ++it;
      continue;
    }
    sqlite3_finalize(it->second);
    it = _cache.erase(it);
  }
  _lastSql.clear();
  _lastStatement = nullptr;
}

namespace {

// Writes the text's UTF-8 at `out` and returns its end: ASCII copied unit by unit, anything else
// through QString::toUtf8 (so lone surrogates are written as they always were).
char* appendUtf8(char* out, const QString& text) {
  const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  char16_t any = 0;
  for (qsizetype i = 0; i < n; ++i) any |= units[i];
  if (any < 0x80) {
    for (qsizetype i = 0; i < n; ++i) out[i] = char(units[i]);
    return out + n;
  }
  const QByteArray utf8 = text.toUtf8();
  std::memcpy(out, utf8.constData(), size_t(utf8.size()));
  return out + utf8.size();
}

}  // namespace

SqliteConnection::Cursor::Cursor(SqliteConnection& connection, const QString& sql, const QList<SqlValue>& values,
                                 bool nullRest)
    : _connection(connection), _statement(connection.prepared(sql)), _sql(sql) {
  if (sqlite3_stmt_busy(_statement)) {
    // The same text is already stepping further up the stack: use a statement of its own.
    sqlite3_stmt* fresh = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(connection._db, text.constData(), int(text.size()), &fresh, nullptr);
    if (rc != SQLITE_OK) connection.fail(rc, QStringLiteral("Cannot prepare ") + sql);
    _statement = fresh;
    _sql.clear();  // marks the statement as not cached
  }
  // Room for every text's UTF-8 (at most three bytes per UTF-16 unit), filled as they are bound.
  // Never a null pointer for a text, even an empty one: SQLite would bind that as NULL.
  qsizetype textUnits = -1;
  for (const SqlValue& v : values)
    if (const auto* s = std::get_if<QString>(&v)) textUnits = std::max<qsizetype>(textUnits, 0) + s->size();
  if (textUnits >= 0) _texts.reset(new char[size_t(textUnits) * 3 + 1]);
  char* textEnd = _texts.get();
  for (int i = 0; i < values.size(); ++i) {
    const SqlValue& v = values[i];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) {
      rc = sqlite3_bind_null(_statement, i + 1);
    } else if (const auto* n = std::get_if<qint64>(&v)) {
      rc = sqlite3_bind_int64(_statement, i + 1, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(_statement, i + 1, *d);
    } else {
      char* const text = textEnd;
      textEnd = appendUtf8(textEnd, std::get<QString>(v));
      rc = sqlite3_bind_text64(_statement, i + 1, text, sqlite3_uint64(textEnd - text), SQLITE_STATIC, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) {
      release();  // the destructor does not run for a constructor that throws
      connection.fail(rc, QStringLiteral("Cannot bind value %1 of ").arg(i + 1) + sql);
    }
  }
  // Parameters no value was given for are NULL, not what the statement's last use bound.
  if (!nullRest) return;
  for (int i = int(values.size()), n = sqlite3_bind_parameter_count(_statement); i < n; ++i)
    sqlite3_bind_null(_statement, i + 1);
}

SqliteConnection::Cursor::~Cursor() { release(); }

void SqliteConnection::Cursor::release() {
  if (!_statement) return;
  // A cached statement keeps its bindings: every use binds each parameter again before it steps
  // (clearing 5,632 parameters after each chunk of a bulk insert cost more than binding them).
  if (_sql.isEmpty()) {
    sqlite3_finalize(_statement);
  } else {
    sqlite3_reset(_statement);
  }
  _statement = nullptr;
}

bool SqliteConnection::Cursor::next() {
  const int rc = sqlite3_step(_statement);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  _connection.fail(sqlite3_extended_errcode(_connection._db), QStringLiteral("Statement failed: ") + (_sql.isEmpty() ? QString() : _sql));
}

void SqlBinder::check(int rc) {
  if (rc != SQLITE_OK) _connection.fail(rc, QStringLiteral("Cannot bind value %1").arg(_next - 1));
}

void SqlBinder::nullRest() {
  for (const int n = sqlite3_bind_parameter_count(_statement); _next <= n;) null();
}

void SqlBinder::null() { check(sqlite3_bind_null(_statement, _next++)); }

void SqlBinder::integer(qint64 v) { check(sqlite3_bind_int64(_statement, _next++, v)); }

void SqlBinder::text(const QString& v) {
  // At most three bytes per UTF-16 unit; never a null pointer, which SQLite would bind as NULL.
  const size_t most = size_t(v.size()) * 3 + 1;
  if (most > _left) {
    // A small first block for a single row, large ones for a chunk's many texts; left unfilled.
    const size_t size = std::max(most, _blocks.empty() ? size_t(4096) : size_t(65536));
    _blocks.push_back(std::unique_ptr<char[]>(new char[size]));
    _free = _blocks.back().get();
    _left = size;
  }
  char* const start = _free;
  _free = appendUtf8(_free, v);
  _left -= size_t(_free - start);
  check(sqlite3_bind_text64(_statement, _next++, start, sqlite3_uint64(_free - start), SQLITE_STATIC, SQLITE_UTF8));
}

qint64 SqliteConnection::changes() const { return sqlite3_changes64(_db); }

qint64 SqliteConnection::run(const QString& sql, const QList<SqlValue>& values) {
  Cursor cursor(*this, sql, values);
  while (cursor.next()) {
  }
  return sqlite3_changes64(_db);
}

std::optional<qint64> SqliteConnection::selectInteger(const QString& sql, const QList<SqlValue>& values) {
  Cursor cursor(*this, sql, values);
  if (!cursor.next()) return std::nullopt;
  return cursor.row().optionalInteger(0);
}

int SqliteConnection::userVersion() { return int(selectInteger(QStringLiteral("PRAGMA user_version")).value_or(0)); }

void SqliteConnection::setUserVersion(int version) {
  // PRAGMA takes no bound value; the version is an integer, never text from outside.
  exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

SqliteConnection::Transaction::Transaction(SqliteConnection& connection) : _connection(connection) {
  if (connection._transactionDepth == 0) {
    connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
  } else {
    _savepoint = "sp" + std::to_string(connection._transactionDepth);
    connection.exec(QStringLiteral("SAVEPOINT ") + QString::fromStdString(_savepoint));
  }
  ++connection._transactionDepth;
}

void SqliteConnection::Transaction::commit() {
  if (_savepoint.empty()) {
    _connection.exec(QStringLiteral("COMMIT"));
  } else {
    _connection.exec(QStringLiteral("RELEASE ") + QString::fromStdString(_savepoint));
  }
  _done = true;
  --_connection._transactionDepth;
}

SqliteConnection::Transaction::~Transaction() {
  if (_done) return;
  --_connection._transactionDepth;
  // A failed COMMIT (full disk) may already have ended the transaction; rolling back then is a
  // harmless error that must not escape a destructor.
  if (_savepoint.empty()) {
    if (!sqlite3_get_autocommit(_connection._db)) sqlite3_exec(_connection._db, "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    const std::string sp = _savepoint;
    sqlite3_exec(_connection._db, ("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str(), nullptr, nullptr, nullptr);
  }
}

}  // namespace ov
