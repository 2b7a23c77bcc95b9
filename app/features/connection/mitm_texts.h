#pragma once

// Texts of captured exchanges shared by the exchange detail and the HTTP request list: times,
// statuses, paths, MITM action labels, outcome labels and the short mark of a list row.

#include <QList>
#include <QString>

#include <optional>

#include "app/models/capture_records.h"
#include "app/features/connection/toned_text.h"
#include "app/l10n/l10n.h"

namespace ov {

// Up to 999 ms "N ms"; from 1000 the seconds with one decimal: "1.0 s", "1.5 s".
QString httpMillisText(qint64 ms);
// "502 Bad Gateway"; the number alone without reason.
QString httpStatusText(qint64 status, const QString& reason);
// success for 200 to 299, error from 400, neutral (the default text colour) otherwise.
RecordTone httpStatusTone(qint64 status);

// The authority of a URL that parses and has one, as the URL writes it (user information, host
// and port); none otherwise.
std::optional<QString> urlAuthorityOf(const QString& url);
// The path ("/" when empty) and, when the URL has a query part, "?" and the query, for titles
// and request lines; the text itself when it is not a URL with an authority.
QString exchangePathOf(const QString& url);

// "URL rewrite", "Header rewrite", …; an unknown kind as it is.
QString mitmActionLabel(const AppLocalizations& l10n, const QString& kind);
// The action's detail, with the first word of a header rewrite ("header-add", …) translated.
QString mitmActionDetail(const AppLocalizations& l10n, const MitmAction& action);

// The labels that sum up an exchange: its status (when known) in the status's tone, then its
// error, or, once finished, one neutral label per detail, or "In progress".
QList<TonedText> outcomeLabels(const AppLocalizations& l10n, const QString& error, const QList<QString>& details,
                               bool pending, qint64 status, const QString& reason = {});

// The mark of a row of the HTTP request list: the answer's label (or the first action's) and
// " +N" for the further actions; none without answer and actions.
std::optional<QString> exchangeMark(const AppLocalizations& l10n, const MitmExchangeSummary& summary);

}  // namespace ov
