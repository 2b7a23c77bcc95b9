#include "app/features/rule_providers/rule_provider_edits.h"

#include <QUrl>

#include "app/common/string.h"

namespace ov {

QSet<QString> reservedProviderLabels(const QList<ClashProvider>& providers, std::optional<qint64> exceptId) {
  QSet<QString> out;
  for (const ClashProvider& p : providers)
    if (!exceptId || p.id != *exceptId) out.insert(p.label);
  return out;
}

std::optional<QString> providerLabelIssue(const QString& text, const QSet<QString>& reserved, bool optional,
                                          const AppLocalizations& t) {
  const QString label = text.trimmed();
  if (label.isEmpty()) return optional ? std::nullopt : std::optional<QString>(t.emptyTip(t.name()));
  if (reserved.contains(label)) return t.existsTip(t.name());
  return std::nullopt;
}

std::optional<QString> providerUrlIssue(const QString& text, const AppLocalizations& t) {
  const QString url = text.trimmed();
  if (url.isEmpty()) return t.emptyTip(t.url());
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != u"http" && scheme != u"https")) return t.providerUrlTip();
  return std::nullopt;
}

QString uniqueProviderLabel(const QString& text, const QSet<QString>& reserved, const AppLocalizations& t) {
  return uniqueLabelFor(text, t.ruleProviders(), [&reserved](const QString& label) { return reserved.contains(label); });
}

QString providerLabelForFile(const QString& fileName, const QSet<QString>& reserved, const AppLocalizations& t) {
  return uniqueProviderLabel(fileStem(fileName), reserved, t);
}

QString providerLabelForUrl(const QString& url, const QSet<QString>& reserved, const AppLocalizations& t) {
  return uniqueProviderLabel(fileStem(urlFileName(url)), reserved, t);
}

QList<ClashProvider> providersForUrls(const QList<QString>& urls, QSet<QString> reserved, const AppLocalizations& t) {
  QList<ClashProvider> out;
  for (const QString& url : urls) {
    const QString label = providerLabelForUrl(url, reserved, t);
    reserved.insert(label);
    out.append(ClashProvider::create(label, url));
  }
  return out;
}

std::optional<ProviderIssue> providerFormIssue(const ClashProvider& provider, const QString& label, const QString& url,
                                               const QSet<QString>& otherLabels, const AppLocalizations& t) {
  if (const std::optional<QString> issue = providerLabelIssue(label, otherLabels, false, t))
    return ProviderIssue{ProviderField::label, *issue};
  if (provider.isRemote())
    if (const std::optional<QString> issue = providerUrlIssue(url, t)) return ProviderIssue{ProviderField::url, *issue};
  return std::nullopt;
}

ClashProvider withProviderForm(ClashProvider provider, const QString& label, const QString& url) {
  const bool remote = provider.isRemote();
  provider.label = label.trimmed();
  provider.url = remote ? url.trimmed() : QString();
  return provider;
}

bool isEditableProvider(const ClashProvider& provider) {
  return !provider.isRemote() && provider.format != RuleProviderFormat::mrs;
}

QList<ProviderMenuEntry> providerMenuEntries(const ClashProvider& provider) {
  QList<ProviderMenuEntry> out;
  if (isEditableProvider(provider)) out.append(ProviderMenuEntry::edit);
  if (provider.format == RuleProviderFormat::mrs) out.append(ProviderMenuEntry::preview);
  if (provider.isRemote()) out.append(ProviderMenuEntry::sync);
  out.append(ProviderMenuEntry::options);
  out.append(ProviderMenuEntry::del);
  return out;
}

QString providerDeleteQuestion(const QString& label, const QList<QString>& userLabels, const AppLocalizations& t) {
  if (userLabels.isEmpty()) return t.deleteTip(label);
  return t.providerInUse(label, userLabels.join(QStringLiteral(", ")));
}

}  // namespace ov
