#include "app/features/mitm/mitm_consent.h"

#include <QStringList>

#include "app/providers/mitm.h"

namespace ov {

namespace {

QString consentJoined(const QList<QString>& values) { return QStringList(values).join(QStringLiteral(", ")); }

}  // namespace

QString mitmNetworkChangeTitle(const AppLocalizations& l10n, const MitmNetworkChange& change) {
  switch (change.key) {
    case MitmNetworkKey::nameserver: return QStringLiteral("Nameserver");
    case MitmNetworkKey::defaultNameserver: return QStringLiteral("Default Nameserver");
    case MitmNetworkKey::fakeIpFilter: return l10n.fakeipFilter();
    case MitmNetworkKey::nameserverPolicy: return QStringLiteral("Nameserver Policy");
    case MitmNetworkKey::hosts: return QStringLiteral("Hosts");
    case MitmNetworkKey::routeAddress: return l10n.routeAddress();
    case MitmNetworkKey::routeExcludeAddress: return l10n.routeExcludeAddress();
    case MitmNetworkKey::bypassDomain: return l10n.bypassDomain();
  }
  return {};
}

QString mitmNetworkChangeValue(const AppLocalizations& l10n, const MitmNetworkChange& change) {
  if (change.name) return *change.name + QStringLiteral(" → ") + consentJoined(change.values);
  if (!change.edit) return l10n.mitmChangeAppend(consentJoined(change.values));
  const MitmListEdit& edit = *change.edit;
  if (edit.replace) return l10n.mitmChangeReplace(consentJoined(edit.values()));
  QStringList lines;
  if (!edit.prepend.isEmpty()) lines << l10n.mitmChangeInsert(consentJoined(edit.prepend));
  if (!edit.append.isEmpty()) lines << l10n.mitmChangeAppend(consentJoined(edit.append));
  return lines.join(u'\n');
}

MitmConsentQuestion mitmConsentQuestion(const AppLocalizations& l10n, const MitmModule& module,
                                        const std::optional<MitmModuleContent>& content,
                                        const OrderedMap<QString, QString>& hosts, const ProfileOverrides& overrides) {
  MitmConsentQuestion q;
  q.asks = !content || content->asksConsent();
  q.needed = module.scripts > 0 || q.asks;
  if (!q.needed) return q;
  q.title = q.asks ? l10n.mitmModuleRiskTitle() : l10n.mitmScriptRiskTitle();
  if (content && !content->skipVerifyHostname.isEmpty())
    q.warning = l10n.mitmSkipVerifyRisk(consentJoined(content->skipVerifyHostname));
  QStringList paragraphs;
  if (!content) paragraphs << l10n.mitmModuleUnreadableRisk();
  if (module.scripts > 0) paragraphs << l10n.mitmScriptRisk();
  if (content && !content->clientSourceAddress.isEmpty())
    paragraphs << l10n.mitmClientSourceRisk(consentJoined(content->clientSourceAddress));
  if (content) {
    const QList<MitmNetworkChange> changes = content->network.changes();
    if (!changes.isEmpty()) {
      QStringList lines{l10n.mitmNetworkRisk()};
      for (const MitmNetworkChange& change : changes) {
        lines << QStringLiteral("• ") + mitmNetworkChangeTitle(l10n, change) + QStringLiteral(": ") +
                     mitmNetworkChangeValue(l10n, change);
        if (mitmChangeOverridesUser(change, hosts, overrides))
          lines << QStringLiteral("  ") + l10n.mitmChangeOverridesYours();
      }
      paragraphs << lines.join(u'\n');
    }
  }
  q.body = paragraphs.join(QStringLiteral("\n\n"));
  return q;
}

const Provider<MitmModuleAnswer> mitmModuleAnswerProvider(
    "mitmModuleAnswerProvider",
    [](Ref&) -> MitmModuleAnswer {
      return [](ProviderContainer&, const MitmModule&) -> QCoro::Task<bool> { co_return false; };
    },
    Lifetime::keepAlive);

}  // namespace ov
