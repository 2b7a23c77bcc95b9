#pragma once

// The rule providers page's decisions: which labels are taken, the label and URL checks, the
// free labels given to imported rule sets, the options form's issue and result, the entries of
// a row's menu and the delete question. Labels are compared exactly (letter case counts).

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/l10n/l10n.h"
#include "app/models/clash_provider.h"

namespace ov {

// Labels typed or derived on the page are at most this many UTF-16 units.
inline constexpr int kProviderLabelMaxLength = 64;

// The labels of the stored rule sets whose id is not `exceptId` (none: all of them).
QSet<QString> reservedProviderLabels(const QList<ClashProvider>& providers, std::optional<qint64> exceptId);

// The trimmed label's refusal: empty (accepted when `optional`), or already taken; else none.
std::optional<QString> providerLabelIssue(const QString& text, const QSet<QString>& reserved, bool optional,
                                          const AppLocalizations& t);
// The trimmed URL's refusal: empty, not a URI, or a scheme other than http or https (in any
// letter case); a URL without a host is accepted.
std::optional<QString> providerUrlIssue(const QString& text, const AppLocalizations& t);

// A label not in `reserved` made from `text` (blank: "Rule providers"), at most 64 units, with a
// counter "(n)" appended or advanced when taken.
QString uniqueProviderLabel(const QString& text, const QSet<QString>& reserved, const AppLocalizations& t);
// The free label of a file imported under `fileName`: its name without the extension.
QString providerLabelForFile(const QString& fileName, const QSet<QString>& reserved, const AppLocalizations& t);
// The free label of a URL: its last non-empty path segment without the extension.
QString providerLabelForUrl(const QString& url, const QSet<QString>& reserved, const AppLocalizations& t);
// One new remote rule set per URL, in order, each label free among `reserved` and the batch.
QList<ClashProvider> providersForUrls(const QList<QString>& urls, QSet<QString> reserved, const AppLocalizations& t);

enum class ProviderField { label, url };

struct ProviderIssue {
  ProviderField field;
  QString message;
  bool operator==(const ProviderIssue&) const = default;
};

// The options form's first issue over the trimmed texts: the label empty or among
// `otherLabels`, then (remote only) the URL check.
std::optional<ProviderIssue> providerFormIssue(const ClashProvider& provider, const QString& label, const QString& url,
                                               const QSet<QString>& otherLabels, const AppLocalizations& t);
// The rule set with the form's trimmed label and URL; a local one keeps no URL. Id, behaviour,
// format and order are kept.
ClashProvider withProviderForm(ClashProvider provider, const QString& label, const QString& url);

// Local and not binary: its content is edited as text.
bool isEditableProvider(const ClashProvider& provider);

enum class ProviderMenuEntry { edit, preview, sync, options, del };

// The row menu's entries in order, each under its condition; "Delete" always last.
QList<ProviderMenuEntry> providerMenuEntries(const ClashProvider& provider);

// The delete question: the plain one, or the one naming the profiles' labels, joined by ", ".
QString providerDeleteQuestion(const QString& label, const QList<QString>& userLabels, const AppLocalizations& t);

}  // namespace ov
