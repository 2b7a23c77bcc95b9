#pragma once

// The texts of the problems a field-by-field profile's checks report, in the table's language:
// one issue, or a list of them as bullet lines.

#include <QList>
#include <QString>

#include "app/l10n/l10n.h"
#include "app/models/custom_issue.h"

namespace ov {

QString customIssueMessage(const CustomIssue& issue, const AppLocalizations& t);
// One issue: its message alone. Otherwise each message after "• ", one per line, in order; the
// empty text for none.
QString customIssuesMessage(const QList<CustomIssue>& issues, const AppLocalizations& t);
// The text of a rule payload's problem.
QString rulePayloadErrorMessage(RulePayloadError error, const AppLocalizations& t);

}  // namespace ov
