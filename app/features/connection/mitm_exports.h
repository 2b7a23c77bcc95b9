#pragma once

// A captured exchange taken out of the app: a HAR 1.2 document, the raw request and response
// messages, and a curl command line. Pure functions of the exchange and the bodies fetched for
// it (none when a side has no body), meant to run in a background worker:
//
//   auto text = co_await runMitmWriter(label, [=] { return mitmCurl(exchange, body); });
//
// A body whose data is not Base64 fails a writer with MitmBodyFormatError.

#include <QString>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/models/capture_records.h"

namespace ov {

// The HAR document of one exchange, indented by two spaces; `version` is the app's version.
QString mitmHar(const MitmExchange& exchange, const std::optional<MitmBody>& requestBody,
                const std::optional<MitmBody>& responseBody, const QString& version);
// "<host>-<id>.har", the program's name standing in for a URL without host.
QString mitmHarFileName(const MitmExchange& exchange);

// The request line, one line per header value and, after a blank line, the body's copy text.
// Lines end with a line feed alone; no final one.
QString mitmRawRequest(const MitmExchange& exchange, const std::optional<MitmBody>& body);
QString mitmRawResponse(const MitmExchange& exchange, const std::optional<MitmBody>& body);

// A POSIX shell command that repeats the request with curl: method, headers and body; a body
// that is not strict text is piped in from its Base64 form.
QString mitmCurl(const MitmExchange& exchange, const std::optional<MitmBody>& body);
// One word in the shell's single quotes: every ' written as '\''.
QString shellQuoted(const QString& word);

// Runs `writer` in a background worker inside the global safe run titled `title`: a failure is
// logged and shown as an error banner, and gives none.
QCoro::Task<std::optional<QString>> runMitmWriter(QString title, std::function<QString()> writer);

}  // namespace ov
