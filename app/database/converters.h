#pragma once

// Column converters: values kept as compact JSON text in TEXT columns. The repairing ones turn
// a damaged text into a default and log what was discarded; the others let the error escape,
// so the row counts as unreadable.

#include "app/common/json_text.h"
#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/models/common/icon_set.h"
#include "app/models/ip_quality.h"
#include "app/models/profile_overrides.h"
#include "app/models/subscription_info.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace ov {

namespace detail {
// "Discarded damaged <what> and restored defaults: <short error>" at warning level, unless a
// salvage probe is running on this thread.
void logDiscardedDefault(const QString& what, const std::exception_ptr& error);
}  // namespace detail

// Runs `decode`; when it throws, logs the repair line and returns `fallback()`.
template <typename Decode, typename Fallback>
auto decodeOrRestoreDefault(const QString& what, Decode&& decode, Fallback&& fallback) -> decltype(decode()) {
  try {
    return decode();
  } catch (...) {
    detail::logDiscardedDefault(what, std::current_exception());
  }
  return fallback();
}

// Compact JSON text of a value.
QString jsonText(const Json& json);
// JSON texts are read with parseJsonText of app/common/json_text.h.

struct StringMapConverter {
  static QString toSql(const OrderedMap<QString, QString>& value);
  static OrderedMap<QString, QString> fromSql(const QString& text);  // repairs: empty map
};

struct StringListConverter {
  static QString toSql(const QList<QString>& value);
  static QList<QString> fromSql(const QString& text);  // repairs: empty list
};

struct StringSetConverter {
  static QString toSql(const OrderedSet<QString>& value);
  static OrderedSet<QString> fromSql(const QString& text);  // repairs: empty set; first of equals kept
};

struct JsonMapConverter {
  static QString toSql(const Json& object);
  static Json fromSql(const QString& text);  // throws unless a JSON object
};

struct IconSetIconsConverter {
  static QString toSql(const QList<IconSetIcon>& icons);
  static QList<IconSetIcon> fromSql(const QString& text);  // throws unless an array of icon objects
};

struct IpQualityConverter {
  static QString toSql(const IpQuality& quality);
  static IpQuality fromSql(const QString& text);  // throws unless a readable IpQuality object
};

struct SubscriptionInfoConverter {
  static std::optional<QString> toSql(const std::optional<SubscriptionInfo>& value);
  static std::optional<SubscriptionInfo> fromSql(const std::optional<QString>& text);  // repairs: null
};

struct ProfileOverridesConverter {
  // NULL for null and for the default overrides.
  static std::optional<QString> toSql(const std::optional<ProfileOverrides>& value);
  // Salvages a partly damaged object; anything else damaged reads as null.
  static std::optional<ProfileOverrides> fromSql(const std::optional<QString>& text);
};

// A converter on a nullable column whose value is not optional: NULL stays NULL both ways.
template <typename Converter>
struct NullKeeping {
  template <typename T>
  static std::optional<QString> toSql(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return Converter::toSql(*value);
  }
  static auto fromSql(const std::optional<QString>& text) -> std::optional<decltype(Converter::fromSql(QString()))> {
    if (!text) return std::nullopt;
    return Converter::fromSql(*text);
  }
};

}  // namespace ov
