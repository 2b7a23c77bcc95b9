#pragma once

// Response headers as the downloads read them, and the two headers whose values the app
// interprets itself: "content-disposition" (a file name) and "subscription-userinfo" (read by
// SubscriptionInfo).

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "app/common/exception.h"
#include "app/common/ordered_map.h"

namespace ov {

// The response headers of one request, as received: names in any case, a name may repeat.
class HttpHeaders {
 public:
  HttpHeaders() = default;
  explicit HttpHeaders(QList<std::pair<QByteArray, QByteArray>> pairs) : _pairs(std::move(pairs)) {}

  void append(const QByteArray& name, const QByteArray& value) { _pairs.append({name, value}); }
  const QList<std::pair<QByteArray, QByteArray>>& pairs() const { return _pairs; }

  // Every value of the header `name` (compared without case), in order.
  QList<QString> values(const QByteArray& name) const;
  // The header's one value, or nothing when it is missing. Throws HttpHeaderException when the
  // response carries it more than once.
  std::optional<QString> singleValue(const QByteArray& name) const;

 private:
  QList<std::pair<QByteArray, QByteArray>> _pairs;
};

// A downloaded file: the status, the headers and the body as received (the caller runs
// decompressUnlabeled).
struct HttpFileResponse {
  int statusCode = 0;
  HttpHeaders headers;
  QByteArray body;
};

// A response whose headers the app cannot take as they are; the message is shown to the user.
class HttpHeaderException : public MessageException {
 public:
  using MessageException::MessageException;
};

// A header value with ";"-separated parameters: `value; name=token; name="quoted \" text"`.
// Parameter names are lower-cased; a parameter without "=" has no value.
struct HeaderValue {
  QString value;
  OrderedMap<QString, std::optional<QString>> parameters;

  // Nothing when the text cannot be read (an unterminated quoted value).
  static std::optional<HeaderValue> parse(const QString& text);
};

// The file name that a "content-disposition" value proposes, made safe to name a file with:
// "filename*" (RFC 5987: charset''percent-encoded UTF-8) before "filename". The name loses path
// separators, "..", control and reserved characters (see safeFileName); nothing when no usable
// name remains, the header is absent or it cannot be read.
std::optional<QString> getFileNameForDisposition(const std::optional<QString>& header);

// The text with everything removed that could make a file name leave its folder or that a file
// system refuses: "/" and "\", the reserved < > : " | ? *, control characters (C0, DEL, C1 and
// the bidirectional overrides), every "..", and leading dots and surrounding spaces and trailing
// dots. Nothing when no character remains.
std::optional<QString> safeFileName(const QString& text);

// The text with its percent escapes decoded as UTF-8 ("+" stays); nothing when an escape is
// malformed or the bytes are no valid UTF-8.
std::optional<QString> percentDecodedUtf8(const QString& text);

// The address with the user information of its authority ("user:password@") shown as "***", for
// text forms and log lines. Texts without user information come back unchanged.
QString redactUrlCredentials(const QString& url);

}  // namespace ov
