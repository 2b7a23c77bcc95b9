#include "app/common/exception.h"

#include <QMetaEnum>

namespace ov {

MessageException::MessageException(QString message)
    : _message(std::move(message)), _what(_message.toStdString()) {}

ReleaseNotVerifiedException::ReleaseNotVerifiedException(QString fileName)
    : _fileName(std::move(fileName)), _what(toString().toStdString()) {}

QString ReleaseNotVerifiedException::toString() const {
    return QStringLiteral("ReleaseNotVerifiedException: ") + _fileName;
}

HttpClientException::HttpClientException(QNetworkReply::NetworkError kind, std::optional<int> statusCode,
                                         QString message)
    : _kind(kind), _statusCode(statusCode), _message(std::move(message)) {
    _what = (compactText() + (_message.isEmpty() ? QString() : QStringLiteral(": ") + _message)).toStdString();
}

HttpClientException HttpClientException::fromReply(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<int> code;
    if (status.isValid() && status.toInt() > 0) code = status.toInt();
    return HttpClientException(reply.error(), code, reply.errorString());
}

QString HttpClientException::kindName() const {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(_kind);
    return key ? QString::fromLatin1(key) : QString::number(static_cast<int>(_kind));
}

QString HttpClientException::compactText() const {
    QString text = QStringLiteral("HttpClientException(") + kindName();
    if (_statusCode) text += QStringLiteral(", HTTP ") + QString::number(*_statusCode);
    return text + QLatin1Char(')');
}

}  // namespace ov
