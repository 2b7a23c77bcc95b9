#include "app/models/script.h"

#include "app/common/async.h"
#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/snowflake.h"
#include "app/common/string.h"

#include <QFile>

namespace ov {

namespace {

void requireKey(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null())
    throw JsonReadError(QString::fromLatin1(key), QStringLiteral("missing required value"));
}

std::optional<QString> readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll());
}

}  // namespace

Script Script::fromJson(const Json& json) {
  if (!json.is_object()) throwWrongType("an object", json);
  for (const char* key : {"id", "label", "lastUpdateTime"}) requireKey(json, key);
  return readRecordFields<Script>(json);
}

QString Script::toText() const { return recordText(*this); }

Script Script::create(const QString& label, const std::optional<QString>& url) {
  Script s;
  s.id = snowflake().id();
  s.label = label;
  s.lastUpdateTime = DateTime::now();
  s.url = url;
  return s;
}

QString Script::path() const { return appPath().getScriptPath(QString::number(id)); }

QCoro::Task<std::optional<QString>> Script::content() const {
  std::optional<QString> text = co_await compute(&readText, path());
  co_return text;
}

Script Script::save(const QString& content) const {
  safeWriteAsString(path(), content);
  Script s = *this;
  s.lastUpdateTime = DateTime::now();
  return s;
}

QCoro::Task<Script> Script::update(TextFetch fetch) const {
  // The coroutine may outlive the caller's record: work on a copy.
  const Script self = *this;
  if (!self.url) throw MessageException(QStringLiteral("The script has no address to update from"));
  const std::optional<QString> body = co_await fetch(*self.url);
  co_return self.save(body.value_or(QString()));
}

bool hasLabel(const QList<Script>& scripts, const QString& label, const std::optional<Script>& except) {
  for (const Script& s : scripts) {
    if (except && s.id == except->id) continue;
    if (s.label == label) return true;
  }
  return false;
}

QString uniqueLabel(const QList<Script>& scripts, const QString& label, const QString& fallback) {
  return uniqueLabelFor(label, fallback, [&](const QString& candidate) { return hasLabel(scripts, candidate); });
}

}  // namespace ov
