/*
 * Creates provider records and derives their cache file and core entry. The file name depends on
 * id and url alone, so a new label keeps the file.
 */
#include "app/models/clash_provider.h"

#include "app/common/path.h"
#include "app/common/snowflake.h"

#include <QCryptographicHash>

namespace ov {

ClashProvider ClashProvider::create(const QString& label, const std::optional<QString>& url) {
  ClashProvider p;
  p.id = snowflake().id();
  p.label = label;
  p.url = url.value_or(QString());
  return p;
}

QString ClashProvider::fileName() const {
  const QString key = QString::number(id) + u'@' + url;
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString ClashProvider::path() const { return appPath().getProviderCachePath(fileName()); }

Json ClashProvider::definition(const QString& path) const {
  Json out = Json::object();
  out["type"] = "file";
  out["path"] = toUtf8(path);
  out["behavior"] = toUtf8(enumWire(behavior));
  // A domain set stored as YAML is announced as "mrs", so `path` must then name the compiled file,
  // as corePath() does.
  out["format"] = toUtf8(isCompiled() ? QStringLiteral("mrs") : enumWire(format));
  return out;
}

}  // namespace ov
