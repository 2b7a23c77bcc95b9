/*
 * Turns model values into JSON text for storage and back again. Writers go through jsonText and
 * readers through parseJsonText, so the text form is settled in one place each way. Readers differ
 * in what a bad text does: some decode inside decodeOrRestoreDefault, which catches the exception
 * and yields an empty value, while the others check the shape of the JSON and let the error reach
 * whoever reads the row.
 */
#include "app/database/converters.h"

#include "app/common/converter.h"
#include "app/common/print.h"
#include "app/common/record.h"
#include "app/database/database.h"

namespace ov {

namespace detail {

void logDiscardedDefault(const QString& what, const std::exception_ptr& error) {
  // Only the log line is skipped during a probe; decodeOrRestoreDefault still returns its
  // fallback.
  if (salvageProbeDepth() > 0) return;
  // Collected with the job's other lines and logged on the awaiting loop.
  databaseWarning(QStringLiteral("Discarded damaged ") + what + QStringLiteral(" and restored defaults: ") +
                  compactError(error));
}

}  // namespace detail

QString jsonText(const Json& json) { return QString::fromStdString(json.dump()); }

QString StringMapConverter::toSql(const OrderedMap<QString, QString>& value) {
  return jsonText(JsonCodec<OrderedMap<QString, QString>>::write(value));
}

OrderedMap<QString, QString> StringMapConverter::fromSql(const QString& text) {
  // Parsing happens inside the lambda, so malformed JSON and well-formed JSON of the wrong shape
  // are repaired alike.
  return decodeOrRestoreDefault(
      QStringLiteral("string map"),
      [&] { return JsonCodec<OrderedMap<QString, QString>>::read(parseJsonText(text)); },
      [] { return OrderedMap<QString, QString>(); });
}

QString StringListConverter::toSql(const QList<QString>& value) {
  return jsonText(JsonCodec<QList<QString>>::write(value));
}

QList<QString> StringListConverter::fromSql(const QString& text) {
  return decodeOrRestoreDefault(
      QStringLiteral("string list"), [&] { return JsonCodec<QList<QString>>::read(parseJsonText(text)); },
      [] { return QList<QString>(); });
}

QString StringSetConverter::toSql(const OrderedSet<QString>& value) {
  return jsonText(JsonCodec<OrderedSet<QString>>::write(value));
}

OrderedSet<QString> StringSetConverter::fromSql(const QString& text) {
  return decodeOrRestoreDefault(
      QStringLiteral("string set"), [&] { return JsonCodec<OrderedSet<QString>>::read(parseJsonText(text)); },
      [] { return OrderedSet<QString>(); });
}

QString JsonMapConverter::toSql(const Json& object) { return jsonText(object); }

Json JsonMapConverter::fromSql(const QString& text) {
  Json json = parseJsonText(text);
  // Text can be valid JSON and still be refused here: [1] parses, but is not a map.
  if (!json.is_object()) throw JsonReadError(QString(), QStringLiteral("expected a JSON object"));
  return json;
}

QString IconSetIconsConverter::toSql(const QList<IconSetIcon>& icons) {
  // Starting from an explicit array makes an empty list store as [], which fromSql accepts; a
  // default Json would be written as null and refused on reading.
  Json array = Json::array();
  for (const IconSetIcon& icon : icons) array.push_back(ov::toJson(icon));
  return jsonText(array);
}

QList<IconSetIcon> IconSetIconsConverter::fromSql(const QString& text) {
  const Json json = parseJsonText(text);
  if (!json.is_array()) throw JsonReadError(QString(), QStringLiteral("expected a JSON array"));
  QList<IconSetIcon> icons;
  icons.reserve(qsizetype(json.size()));
  for (const Json& item : json) {
    // One element that is not an object fails the whole list; nothing is skipped, so no icon
    // disappears unnoticed.
    if (!item.is_object()) throw JsonReadError(QString(), QStringLiteral("expected an icon object"));
    icons.append(IconSetIcon::fromJson(item));
  }
  return icons;
}

QString IpQualityConverter::toSql(const IpQuality& quality) { return jsonText(ov::toJson(quality)); }

IpQuality IpQualityConverter::fromSql(const QString& text) {
  const Json json = parseJsonText(text);
  if (!json.is_object()) throw JsonReadError(QString(), QStringLiteral("expected a JSON object"));
  return IpQuality::fromJson(json);
}

std::optional<QString> SubscriptionInfoConverter::toSql(const std::optional<SubscriptionInfo>& value) {
  if (!value) return std::nullopt;
  return jsonText(ov::toJson(*value));
}

std::optional<SubscriptionInfo> SubscriptionInfoConverter::fromSql(const std::optional<QString>& text) {
  // NULL is a normal value here, so it returns before the decode and logs no repair.
  if (!text) return std::nullopt;
  // The decode lambda spells out its optional return type because decodeOrRestoreDefault takes its
  // own result type from it, and the empty optional of the fallback must fit that type.
  return decodeOrRestoreDefault(
      QStringLiteral("subscription info"),
      [&]() -> std::optional<SubscriptionInfo> {
        const Json json = parseJsonText(*text);
        if (!json.is_object()) throw JsonReadError(QString(), QStringLiteral("expected a JSON object"));
        return ov::fromJson<SubscriptionInfo>(json);
      },
      [] { return std::optional<SubscriptionInfo>(); });
}

std::optional<QString> ProfileOverridesConverter::toSql(const std::optional<ProfileOverrides>& value) {
  // Default overrides and no overrides share one stored form, so a default value written here
  // reads back as nullopt. Callers must treat the two as equal.
  if (!value || *value == ProfileOverrides()) return std::nullopt;
  return jsonText(ov::toJson(*value));
}

std::optional<ProfileOverrides> ProfileOverridesConverter::fromSql(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return decodeOrRestoreDefault(
      QStringLiteral("profile overrides"),
      [&]() -> std::optional<ProfileOverrides> {
        const Json json = parseJsonText(*text);
        // This throws before any salvaging starts, so a text such as [] goes straight to the outer
        // fallback and reads as null.
        if (!json.is_object()) throw JsonReadError(QString(), QStringLiteral("expected a JSON object"));
        // Salvaging is the inner of two layers: an exception that still escapes it is caught by
        // decodeOrRestoreDefault, which gives up the whole value.
        return decodeSalvaging(QStringLiteral("profile overrides"), json,
                               [](const Json& j) { return ov::fromJson<ProfileOverrides>(j); });
      },
      [] { return std::optional<ProfileOverrides>(); });
}

}  // namespace ov
