/*
 * Turns enum values, locales and stored filter names into display text. Apart from the language
 * name helper, which is handed its localizations, the functions here fetch them anew on each call
 * and keep nothing between calls. A returned string is therefore plain text fixed at that moment:
 * a caller that holds on to it must ask again after a language change. Values without a text of
 * their own give an empty optional where the return type allows it, while locales and filter names
 * without a translation come back as their own text.
 */
#include "app/common/l10n_labels.h"

#include "app/models/app_setting_props.h"

namespace ov {

QString label(PageLabel value) {
  const AppLocalizations t = currentAppLocalizations();
  switch (value) {
    case PageLabel::dashboard: return t.dashboard();
    case PageLabel::proxies: return t.proxies();
    case PageLabel::profiles: return t.profiles();
    case PageLabel::tools: return t.tools();
    case PageLabel::logs: return t.logs();
    case PageLabel::requests: return t.requests();
    case PageLabel::resources: return t.resources();
    case PageLabel::dns: return t.dnsQueries();
  }
  // Reached only by a value outside the listed enumerators, such as a bad cast, and gives an empty
  // string. With no default case in the switch, compilers can warn when a new enumerator is left
  // out.
  return {};
}

QString label(DnsQueryInitiator value) {
  const AppLocalizations t = currentAppLocalizations();
  switch (value) {
    case DnsQueryInitiator::app: return t.app();
    case DnsQueryInitiator::rule: return t.rule();
    case DnsQueryInitiator::direct: return t.direct();
    // Shares its text with the proxies page label, so rewording that translation changes both
    // places.
    case DnsQueryInitiator::proxy: return t.proxies();
    case DnsQueryInitiator::other: return t.other();
  }
  return {};
}

QString label(ConnectionFailureKind value) {
  const AppLocalizations t = currentAppLocalizations();
  switch (value) {
    case ConnectionFailureKind::timeout: return t.timeout();
    case ConnectionFailureKind::refused: return t.failureRefused();
    case ConnectionFailureKind::unreachable: return t.failureUnreachable();
    case ConnectionFailureKind::dns: return t.failureDns();
    case ConnectionFailureKind::handshake: return t.failureHandshake();
    case ConnectionFailureKind::other: return t.failureOther();
  }
  return {};
}

// Optional because one reason has no text: `failed` gives nullopt, which a caller must handle
// before showing the result.
std::optional<QString> label(ConnectionEndReason value) {
  const AppLocalizations t = currentAppLocalizations();
  switch (value) {
    case ConnectionEndReason::local: return t.connectionEndLocal();
    case ConnectionEndReason::remote: return t.connectionEndRemote();
    case ConnectionEndReason::finished: return t.connectionEndFinished();
    case ConnectionEndReason::timeout: return t.timeout();
    case ConnectionEndReason::reset: return t.connectionEndReset();
    case ConnectionEndReason::core: return t.connectionEndCore();
    case ConnectionEndReason::error: return t.error();
    case ConnectionEndReason::failed: return std::nullopt;
  }
  return std::nullopt;
}

QString label(UpdateChannel value) {
  const AppLocalizations t = currentAppLocalizations();
  // Every value but `stable` takes the second text, so a channel added later would show it too,
  // without a compiler warning.
  return value == UpdateChannel::stable ? t.updateChannelStable() : t.updateChannelPre();
}

QString label(Mode value) {
  const AppLocalizations t = currentAppLocalizations();
  switch (value) {
    case Mode::rule: return t.rule();
    case Mode::global: return t.global();
    case Mode::direct: return t.direct();
  }
  return {};
}

QString label(HotAction value) {
  const AppLocalizations t = currentAppLocalizations();
  switch (value) {
    case HotAction::start: return t.actionStart();
    case HotAction::view: return t.actionView();
    case HotAction::mode: return t.actionMode();
    case HotAction::proxy: return t.actionProxy();
    case HotAction::tun: return t.actionTun();
    case HotAction::ruleMode: return t.actionRuleMode();
    case HotAction::globalMode: return t.actionGlobalMode();
    case HotAction::directMode: return t.actionDirectMode();
    case HotAction::delayTest: return t.actionDelayTest();
    case HotAction::updateProfiles: return t.actionUpdateProfiles();
    case HotAction::copyEnv: return t.copyEnvVar();
    case HotAction::exit: return t.exit();
  }
  return {};
}

QString label(ColorStyle value) {
  const AppLocalizations t = currentAppLocalizations();
  switch (value) {
    case ColorStyle::vivid: return t.vividStyle();
    case ColorStyle::tinted: return t.tintedStyle();
    case ColorStyle::soft: return t.softStyle();
    case ColorStyle::monochrome: return t.monochromeScheme();
  }
  return {};
}

QString label(RestoreStrategy value) {
  const AppLocalizations t = currentAppLocalizations();
  return value == RestoreStrategy::compatible ? t.restoreStrategyCompatible() : t.restoreStrategyOverride();
}

QString label(ProxyCardType value) {
  const AppLocalizations t = currentAppLocalizations();
  switch (value) {
    case ProxyCardType::loose: return t.loose();
    case ProxyCardType::standard: return t.standard();
    case ProxyCardType::compact: return t.compact();
  }
  return {};
}

QString label(ProxiesType value) {
  const AppLocalizations t = currentAppLocalizations();
  return value == ProxiesType::tab ? t.tab() : t.list();
}

namespace {
// Names a locale in the language of `t`, which the caller picks. The whole locale text must match:
// "zh" gives t.zhCN(), while a text not listed, such as "pt", is returned as it stands.
QString languageName(const Locale& locale, const AppLocalizations& t) {
  const QString text = locale.toString();
  if (text == u"en") return t.en();
  if (text == u"es") return t.es();
  if (text == u"fr") return t.fr();
  if (text == u"ja") return t.ja();
  if (text == u"ko") return t.ko();
  if (text == u"ru") return t.ru();
  if (text == u"zh") return t.zhCN();
  return text;
}
}  // namespace

QString label(const Locale& locale) { return languageName(locale, currentAppLocalizations()); }

QString nativeLabel(const Locale& locale) {
  // A supported locale is named in its own language: "ja" reads ja() from the Japanese
  // localizations, whatever language the app shows. Any other locale falls back to the current
  // language's name for it, or to its raw text.
  return isSupportedLocale(locale) ? languageName(locale, lookupAppLocalizations(locale)) : label(locale);
}

// Translates a stored filter label by position: a label equal to that of defaultFilters()[2] gives
// shown[2], t.filterJapan(). Text that matches no default, such as a renamed filter, is returned
// unchanged. An entry inserted into only one of the two lists would shift every later translation.
QString shownFilterLabel(const QString& stored) {
  const AppLocalizations t = currentAppLocalizations();
  // In the order of defaultFilters().
  const QString shown[] = {t.filterHongKong(),     t.filterTaiwan(),           t.filterJapan(),
                           t.filterSingapore(),    t.filterUnitedStates(),     t.filterSouthKorea(),
                           t.filterUnitedKingdom(), t.filterRemainingTraffic(), t.filterExpiryDate(),
                           t.filterTrafficReset(), t.filterWebsiteNotices()};
  const QList<Filter>& defaults = defaultFilters();
  // Bounded by both lengths, so the array of eleven texts is never read past its end; a twelfth
  // default would keep its stored label.
  for (qsizetype i = 0; i < defaults.size() && i < qsizetype(std::size(shown)); ++i)
    if (defaults[i].label == stored) return shown[i];
  return stored;
}

std::optional<QString> title(RecordFacetKind value) {
  const AppLocalizations t = currentAppLocalizations();
  switch (value) {
    case RecordFacetKind::network: return t.protocol();
    case RecordFacetKind::rule: return t.rule();
    case RecordFacetKind::level: return t.filter();
    // Kinds without a title end here. Because of this default, a newly added kind also gets
    // nullopt, with no compiler warning about a missing case.
    default: return std::nullopt;
  }
}

}  // namespace ov
