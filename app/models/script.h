#pragma once

// A user script that reshapes a profile's configuration; its text is the file named by the id
// and ".js" in the scripts folder.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/models/common/date_time_field.h"

namespace ov {

// Fetches an address's body as text (nothing for an empty body); fails as the request failed.
using TextFetch = std::function<QCoro::Task<std::optional<QString>>(QString url)>;

struct Script {
  qint64 id = 0;
  QString label;  // unique among scripts
  DateTime lastUpdateTime;  // local time the file was last written
  std::optional<QString> url;
  std::optional<qint64> order;  // place in the user's list

  OV_RECORD(Script, field("id", &Script::id), field("label", &Script::label),
            field("lastUpdateTime", &Script::lastUpdateTime),
            field("url", &Script::url), field("order", &Script::order))

  // "id", "label" and "lastUpdateTime" (ISO-8601 text) must be present.
  static Script fromJson(const Json& json);
  QString toText() const;

  // A new script: fresh id, updated now, no order.
  static Script create(const QString& label, const std::optional<QString>& url = std::nullopt);

  QString path() const;
  // The file's text, read in a background worker; nothing when it cannot be read.
  QCoro::Task<std::optional<QString>> content() const;
  // Writes the whole file (UTF-8, folders created) and returns the script updated now.
  Script save(const QString& content) const;
  // Downloads `url` and saves it; a failed download leaves the file untouched.
  QCoro::Task<Script> update(TextFetch fetch) const;
  QString updatingKey() const { return QStringLiteral("script_") + QString::number(id); }
};

// Whether a script other than `except` (by id) has exactly this label.
bool hasLabel(const QList<Script>& scripts, const QString& label,
              const std::optional<Script>& except = std::nullopt);
// A label no script has: the label (or the fallback), with a counter when taken.
QString uniqueLabel(const QList<Script>& scripts, const QString& label, const QString& fallback);

}  // namespace ov
