#include "app/core/core_method.h"

#include <QHash>

#include "app/models/common/json_fields.h"

namespace ov {

InvalidArgumentError::InvalidArgumentError(QString message, QString argumentName, QString invalidValue)
    : std::invalid_argument((message + QStringLiteral(" (") + argumentName + QStringLiteral(": ") + invalidValue +
                             u')')
                                .toStdString()),
      _message(std::move(message)),
      _argumentName(std::move(argumentName)),
      _invalidValue(std::move(invalidValue)) {}

namespace {
// Built once, on first use, walking the values in declared order.
const QHash<QByteArray, CoreMethod>& byWireName() {
  static const QHash<QByteArray, CoreMethod> table = [] {
    QHash<QByteArray, CoreMethod> t;
    for (const auto& e : EnumTraits<CoreMethod>::entries)
      t.insert(QByteArray(e.wire.data(), qsizetype(e.wire.size())), e.value);
    return t;
  }();
  return table;
}
}  // namespace

CoreMethod coreMethodFromWireName(std::string_view name) {
  const auto& table = byWireName();
  const auto it = table.constFind(QByteArray::fromRawData(name.data(), qsizetype(name.size())));
  if (it == table.cend())
    throw InvalidArgumentError(QStringLiteral("Unknown Core method"), QStringLiteral("name"),
                               QString::fromUtf8(name.data(), qsizetype(name.size())));
  return *it;
}

QString coreMethodWireName(CoreMethod method) { return enumWire(method); }

CoreMethodError CoreMethodError::fromJson(const Json& json) {
  requireKeys(json, {"code", "message"});
  return readRecordFields<CoreMethodError>(json);
}

CoreMethodCall CoreMethodCall::fromJson(const Json& json) {
  if (!json.is_object()) throwWrongType("an object", json);
  CoreMethodCall call;
  if (const auto it = json.find("id"); it != json.end() && !it->is_null()) {
    try {
      call.id = readJsonValue<QString>(*it);
    } catch (const JsonReadError& e) {
      throw e.under(QStringLiteral("id"));
    }
  }
  const auto method = json.find("method");
  if (method == json.end() || method->is_null()) throw JsonReadError(QStringLiteral("method"), QStringLiteral("missing"));
  if (!method->is_string()) throwWrongType("a text", *method);
  call.method = coreMethodFromWireName(method->get_ref<const std::string&>());
  if (const auto it = json.find("arguments"); it != json.end()) call.arguments = *it;
  return call;
}

CoreMethodResponse CoreMethodResponse::fromJson(const Json& json) {
  if (!json.is_object()) throwWrongType("an object", json);
  CoreMethodResponse response;
  const auto text = [&](const char* key) -> std::optional<QString> {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    try {
      return readJsonValue<QString>(*it);
    } catch (const JsonReadError& e) {
      throw e.under(QString::fromLatin1(key));
    }
  };
  response.id = text("id");
  if (const auto it = json.find("result"); it != json.end()) response.result = *it;
  if (const auto it = json.find("error"); it != json.end() && it->is_object()) {
    try {
      response.error = CoreMethodError::fromJson(*it);
    } catch (const JsonReadError& e) {
      throw e.under(QStringLiteral("error"));
    }
  }
  response.file = text("file");
  return response;
}

CoreMethodException::CoreMethodException(QString code, QString message, Json details)
    : _code(std::move(code)), _message(std::move(message)), _details(std::move(details)) {
  _what = toString().toUtf8();
}

QString CoreMethodException::toString() const {
  const QString details = _details.is_null() ? QStringLiteral("null") : jsonValueText(_details);
  return QStringLiteral("CoreMethodException(") + _code + QStringLiteral(", ") + _message + QStringLiteral(", ") +
         details + u')';
}

bool CoreMethodException::isCoreUnavailable() const {
  return _code == u"transport_disconnected" || _code == u"transport_error" || _code == u"core_unavailable";
}

CoreTimeoutException::CoreTimeoutException(QString message) : _message(std::move(message)), _what(_message.toUtf8()) {}

LogLevel coreFailureLogLevel(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CoreTimeoutException&) {
    return LogLevel::debug;
  } catch (const CoreMethodException& e) {
    return e.isCoreUnavailable() ? LogLevel::debug : LogLevel::warning;
  } catch (...) {
  }
  return LogLevel::warning;
}

bool isUnansweredCoreError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CoreTimeoutException&) {
    return true;
  } catch (const CoreMethodException& e) {
    return e.isCoreUnavailable() || e.code() == u"no_response";
  } catch (...) {
  }
  return false;
}

}  // namespace ov
