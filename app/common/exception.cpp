/*
 * Builds exception types that compose their text once, in the constructor. what() then only hands
 * out a stored UTF-8 string, so it cannot throw and its pointer lives as long as the exception.
 * Where an initializer list calls toString(), the members it reads must be declared before _what,
 * since members are initialized in declaration order.
 */
#include "app/common/exception.h"

#include <QMetaEnum>

#include "app/common/string.h"

namespace ov {

MessageException::MessageException(QString message)
    : _message(std::move(message)), _what(_message.toStdString()) {}

ReleaseNotVerifiedException::ReleaseNotVerifiedException(QString fileName)
    : _fileName(std::move(fileName)), _what(toString().toStdString()) {}

QString ReleaseNotVerifiedException::toString() const {
    return QStringLiteral("ReleaseNotVerifiedException: ") + _fileName;
}

ReleaseFileMissingException::ReleaseFileMissingException(QString message)
    : _message(std::move(message)), _what(toString().toStdString()) {}

QString ReleaseFileMissingException::toString() const {
    return QStringLiteral("ReleaseFileMissingException: ") + _message;
}

DAVException::DAVException(QString method, QString path, std::optional<int> statusCode,
                           std::optional<QString> response)
    : _method(std::move(method)),
      _path(std::move(path)),
      _statusCode(statusCode),
      _response(std::move(response)),
      _what(toString().toStdString()) {}

QString DAVException::toString() const {
    QStringList detail;
    if (_statusCode) detail.append(QString::number(*_statusCode));
    if (_response) {
        const QString text = trimWhitespace(*_response);
        if (!text.isEmpty()) detail.append(text);
    }
    // The three texts go in with one arg call, so a "%2" inside the path stays as it is; chained
    // calls would take it for a marker.
    return QStringLiteral("WebDAV %1 %2 failed: %3")
        .arg(_method, _path, detail.isEmpty() ? QStringLiteral("no response") : detail.join(u' '));
}

QString backupFailureName(BackupFailure failure) {
    switch (failure) {
    case BackupFailure::invalid: return QStringLiteral("invalid");
    case BackupFailure::newerVersion: return QStringLiteral("newerVersion");
    }
    // Reached only by a value outside the enumerators, which is then named by its number.
    return QString::number(static_cast<int>(failure));
}

BackupException::BackupException(BackupFailure failure) : _failure(failure), _what(toString().toStdString()) {}

QString BackupException::toString() const {
    return QStringLiteral("BackupException(") + backupFailureName(_failure) + QLatin1Char(')');
}

HttpClientException::HttpClientException(QNetworkReply::NetworkError kind, std::optional<int> statusCode,
                                         QString message)
    : _kind(kind), _statusCode(statusCode), _message(std::move(message)) {
    // Runs in the body, once the members that compactText() reads are set. A missing page gives
    // "HttpClientException(ContentNotFoundError, HTTP 404): " and the message; an empty message
    // drops the colon too.
    _what = (compactText() + (_message.isEmpty() ? QString() : QStringLiteral(": ") + _message)).toStdString();
}

HttpClientException HttpClientException::fromReply(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<int> code;
    // Without an HTTP response the attribute is invalid, and the code stays absent rather than 0.
    if (status.isValid() && status.toInt() > 0) code = status.toInt();
    return HttpClientException(reply.error(), code, reply.errorString());
}

QString HttpClientException::kindName() const {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(_kind);
    // A value unknown to the meta enum has no key, so its number stands in for the name.
    return key ? QString::fromLatin1(key) : QString::number(static_cast<int>(_kind));
}

QString HttpClientException::compactText() const {
    QString text = QStringLiteral("HttpClientException(") + kindName();
    if (_statusCode) text += QStringLiteral(", HTTP ") + QString::number(*_statusCode);
    return text + QLatin1Char(')');
}

}  // namespace ov
