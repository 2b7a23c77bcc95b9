#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace ov {

// A failure whose text is shown to the user unchanged. Its text form is the message alone.
class MessageException : public std::exception {
public:
    explicit MessageException(QString message);

    const QString& message() const noexcept { return _message; }
    QString toString() const { return _message; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

// A downloaded release file whose SHA-256 digest differs from the published checksum.
class ReleaseNotVerifiedException : public std::exception {
public:
    explicit ReleaseNotVerifiedException(QString fileName);

    const QString& fileName() const noexcept { return _fileName; }
    // "ReleaseNotVerifiedException: " and the file name.
    QString toString() const;
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _fileName;
    std::string _what;
};

// A downloaded release file that is missing.
class ReleaseFileMissingException : public std::exception {
public:
    explicit ReleaseFileMissingException(QString message);

    const QString& message() const noexcept { return _message; }
    // "ReleaseFileMissingException: " and the message.
    QString toString() const;
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

// A failed WebDAV request: its method and path, and the response's status and text when one
// arrived.
class DAVException : public std::exception {
public:
    DAVException(QString method, QString path, std::optional<int> statusCode = std::nullopt,
                 std::optional<QString> response = std::nullopt);

    const QString& method() const noexcept { return _method; }
    const QString& path() const noexcept { return _path; }
    std::optional<int> statusCode() const noexcept { return _statusCode; }
    const std::optional<QString>& response() const noexcept { return _response; }
    // "WebDAV PUT /a failed: 500 boom": the status and the trimmed response text, each left out
    // when absent (the text also when blank), "no response" when both are.
    QString toString() const;
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _method;
    QString _path;
    std::optional<int> _statusCode;
    std::optional<QString> _response;
    std::string _what;
};

// Why a backup could not be restored; the order is fixed (the index picks the user's message).
enum class BackupFailure {
    invalid,       // not a backup, damaged, or missing its settings
    newerVersion,  // written by a newer data version of the app
};

// "invalid" or "newerVersion".
QString backupFailureName(BackupFailure failure);

// A failed restore of a backup.
class BackupException : public std::exception {
public:
    explicit BackupException(BackupFailure failure);

    BackupFailure failure() const noexcept { return _failure; }
    // "BackupException(" and the failure's name, then ")".
    QString toString() const;
    const char* what() const noexcept override { return _what.c_str(); }

private:
    BackupFailure _failure;
    std::string _what;
};

// A failed request of the app's HTTP client: the reply's error kind and, when a response
// arrived, its status code.
class HttpClientException : public std::exception {
public:
    HttpClientException(QNetworkReply::NetworkError kind, std::optional<int> statusCode, QString message);
    // Reads kind, status and message off a finished reply.
    static HttpClientException fromReply(const QNetworkReply& reply);

    QNetworkReply::NetworkError kind() const noexcept { return _kind; }
    // Name of the kind, such as "TimeoutError" or "ContentNotFoundError".
    QString kindName() const;
    std::optional<int> statusCode() const noexcept { return _statusCode; }
    const QString& message() const noexcept { return _message; }
    // "HttpClientException(" kind [", HTTP " status] ")".
    QString compactText() const;
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QNetworkReply::NetworkError _kind;
    std::optional<int> _statusCode;
    QString _message;
    std::string _what;
};

}  // namespace ov
