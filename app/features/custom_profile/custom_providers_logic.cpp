/*
 * Matches referenced provider names to stored profiles and rule providers, and edits
 * proxy-provider options one setting at a time. Three lookups map an option to the address of its
 * text, number or switch field, and the readers and writers try them in turn. Edits are made on a
 * copy that is returned, so the caller has to keep the result for a change to last. Adding a
 * setting writes a start value through resetProviderOption, and removing it through
 * clearProviderOption makes the field absent again.
 */
#include "app/features/custom_profile/custom_providers_logic.h"

#include <QHash>

#include "app/models/test_url.h"

namespace ov {

namespace {

using PO = ProviderOption;

// Default health-check interval (seconds) and timeout (milliseconds) an added option starts at.
constexpr qint64 kProviderIntervalDefault = 300;
constexpr qint64 kProviderTimeoutDefault = 5000;

// Returns a pointer into `o`, valid only while that object lives. Null tells the caller that the
// option is of another kind, so an option should have a case in just one of the three lookups.
std::optional<QString>* providerTextField(ProxyProviderOptions& o, ProviderOption option) {
  switch (option) {
    case PO::url: return &o.healthCheck.url;
    case PO::expectedStatus: return &o.healthCheck.expectedStatus;
    case PO::additionalPrefix: return &o.proxyOverride.additionalPrefix;
    case PO::additionalSuffix: return &o.proxyOverride.additionalSuffix;
    default: return nullptr;
  }
}
std::optional<qint64>* providerNumberField(ProxyProviderOptions& o, ProviderOption option) {
  switch (option) {
    case PO::interval: return &o.healthCheck.interval;
    case PO::timeout: return &o.healthCheck.timeout;
    default: return nullptr;
  }
}
// The IP version has no case in any of the three lookups; callers that handle it reach its field
// when all three return null.
std::optional<bool>* providerSwitchField(ProxyProviderOptions& o, ProviderOption option) {
  switch (option) {
    case PO::lazy: return &o.healthCheck.lazy;
    case PO::udp: return &o.proxyOverride.udp;
    case PO::skipCertVerify: return &o.proxyOverride.skipCertVerify;
    default: return nullptr;
  }
}

}  // namespace

CustomProviderRows customProviderRows(const QList<QString>& proxyNames, const QList<QString>& ruleNames,
                                      const std::optional<CustomProfileData>& data, const QList<Profile>& profiles,
                                      const QList<ClashProvider>& ruleProviders) {
  QHash<QString, qsizetype> profileByLabel;
  // QHash::insert overwrites, which is what makes the later of two profiles with one label win.
  // The map holds positions, so they are valid only for this same list.
  for (qsizetype i = 0; i < profiles.size(); ++i)
    if (profiles[i].type != ProfileType::custom) profileByLabel.insert(profiles[i].realLabel(), i);
  QHash<QString, qsizetype> providerByLabel;
  // The same overwrite applies here: if positions 0 and 3 share a label, 3 remains.
  for (qsizetype i = 0; i < ruleProviders.size(); ++i) providerByLabel.insert(ruleProviders[i].label, i);

  CustomProviderRows out;
  for (const QString& name : proxyNames) {
    // `invalid` depends on the profile data alone, not on the match below, so a row can carry a
    // profile and still be invalid, or have none and be valid.
    CustomProxyProviderRow row{name, std::nullopt, data && !data->proxyProviders().contains(name)};
    if (auto it = profileByLabel.constFind(name); it != profileByLabel.cend()) row.profile = profiles[*it];
    out.proxy.append(std::move(row));
  }
  for (const QString& name : ruleNames) {
    CustomRuleProviderRow row{name, std::nullopt, data && !data->ruleProviders().contains(name)};
    if (auto it = providerByLabel.constFind(name); it != providerByLabel.cend()) row.provider = ruleProviders[*it];
    out.rule.append(std::move(row));
  }
  return out;
}

ProfileOverrides withProxyProviderOptions(const ProfileOverrides& overrides, const QString& name,
                                          const ProxyProviderOptions& options) {
  ProfileOverrides out = overrides;
  // Removing comes before the comparison so that options edited back to the defaults leave no
  // entry behind.
  out.proxyProviders.remove(name);
  if (!(options == ProxyProviderOptions{})) out.proxyProviders.insert(name, options);
  return out;
}

QString providerOptionLabel(ProviderOption option, const AppLocalizations& m) {
  switch (option) {
    case PO::url: return m.testUrl();
    case PO::interval: return m.testInterval();
    case PO::timeout: return m.timeout();
    case PO::lazy: return m.testWhenUsed();
    case PO::expectedStatus: return m.expectedStatus();
    case PO::additionalPrefix: return m.additionalPrefix();
    case PO::additionalSuffix: return m.additionalSuffix();
    case PO::udp: return QStringLiteral("UDP");
    case PO::skipCertVerify: return m.skipCertVerify();
    case PO::ipVersion: return m.ipVersion();
  }
  // The switch has no default, so a compiler that checks enum switches can point out an option
  // without a label; this return serves values outside the enumeration.
  return {};
}

QString providerOptionSection(ProviderOption option, const AppLocalizations& m) {
  switch (option) {
    case PO::url:
    case PO::interval:
    case PO::timeout:
    case PO::lazy:
    case PO::expectedStatus: return m.healthCheck();
    case PO::additionalPrefix:
    case PO::additionalSuffix: return m.name();
    // Takes UDP, the certificate check and the IP version, and would also take a new option that
    // has no case above.
    default: return m.connection();
  }
}

ProviderOptionEditor providerOptionEditor(ProviderOption option) {
  switch (option) {
    case PO::interval:
    case PO::timeout: return ProviderOptionEditor::number;
    case PO::lazy:
    case PO::udp:
    case PO::skipCertVerify: return ProviderOptionEditor::toggle;
    case PO::ipVersion: return ProviderOptionEditor::ipVersion;
    default: return ProviderOptionEditor::text;
  }
}

int providerOptionMaxLength(ProviderOption option) {
  switch (option) {
    case PO::url: return 2048;
    case PO::expectedStatus: return 128;
    case PO::additionalPrefix:
    case PO::additionalSuffix: return 255;
    case PO::interval:
    // Ten digits reach 9999999999, which is too large for 32 bits but fits the 64-bit fields.
    case PO::timeout: return 10;
    default: return 0;
  }
}

std::optional<QString> providerOptionUnit(ProviderOption option) {
  if (option == PO::interval) return QStringLiteral("s");
  if (option == PO::timeout) return QStringLiteral("ms");
  return std::nullopt;
}

bool hasProviderOption(const ProxyProviderOptions& options, ProviderOption option) {
  // The lookups take a non-const object, so even a pure read works on a copy.
  ProxyProviderOptions o = options;
  if (auto* t = providerTextField(o, option)) return t->has_value();
  if (auto* n = providerNumberField(o, option)) return n->has_value();
  if (auto* s = providerSwitchField(o, option)) return s->has_value();
  // By elimination this is the IP version. A new option missing from all lookups would read this
  // field too, without any error.
  return o.proxyOverride.ipVersion.has_value();
}

QList<ProviderOption> presentProviderOptions(const ProxyProviderOptions& options) {
  QList<ProviderOption> out;
  for (ProviderOption option : kProviderOptions)
    if (hasProviderOption(options, option)) out.append(option);
  return out;
}

ProxyProviderOptions resetProviderOption(const ProxyProviderOptions& options, ProviderOption option) {
  ProxyProviderOptions o = options;
  // The URL has to be tested before the text lookup, which matches it as well and would write an
  // empty text. The interval and timeout are named one by one because their start values differ.
  if (option == PO::url) o.healthCheck.url = defaultTestUrl();
  else if (auto* t = providerTextField(o, option)) *t = QString();
  else if (option == PO::interval) o.healthCheck.interval = kProviderIntervalDefault;
  else if (option == PO::timeout) o.healthCheck.timeout = kProviderTimeoutDefault;
  else if (auto* s = providerSwitchField(o, option)) *s = true;
  else o.proxyOverride.ipVersion = IpVersion::dual;
  return o;
}

ProxyProviderOptions clearProviderOption(const ProxyProviderOptions& options, ProviderOption option) {
  ProxyProviderOptions o = options;
  // An absent field differs from the empty text that adding writes: after this, hasProviderOption
  // is false for the option.
  if (auto* t = providerTextField(o, option)) t->reset();
  else if (auto* n = providerNumberField(o, option)) n->reset();
  else if (auto* s = providerSwitchField(o, option)) s->reset();
  else o.proxyOverride.ipVersion.reset();
  return o;
}

std::optional<QString> providerOptionText(const ProxyProviderOptions& options, ProviderOption option) {
  ProxyProviderOptions o = options;
  // The field is returned as it is, so a present but empty text stays distinct from an absent one.
  if (auto* t = providerTextField(o, option)) return *t;
  if (auto* n = providerNumberField(o, option)) {
    // The pointer says that the option is a number, the optional behind it whether a value is set;
    // hence the double dereference.
    if (*n) return QString::number(**n);
  }
  return std::nullopt;
}

ProxyProviderOptions withProviderOptionText(const ProxyProviderOptions& options, ProviderOption option,
                                            const QString& text) {
  ProxyProviderOptions o = options;
  // Empty text makes the field absent, so a text option that was just added with an empty value
  // stops counting as present once empty text is written to it.
  if (auto* t = providerTextField(o, option)) {
    *t = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  } else if (auto* n = providerNumberField(o, option)) {
    bool ok = false;
    // "300" stores 300. Text such as "12a", an empty text or a number beyond 64 bits fails to
    // parse, and the field then becomes absent instead of keeping its former value.
    const qint64 value = text.toLongLong(&ok);
    *n = ok ? std::optional<qint64>(value) : std::nullopt;
  }
  return o;
}

ProxyProviderOptions withProviderOptionSwitch(const ProxyProviderOptions& options, ProviderOption option, bool on) {
  ProxyProviderOptions o = options;
  // For an option that is not a switch the copy goes back unchanged.
  if (auto* s = providerSwitchField(o, option)) *s = on;
  return o;
}

bool providerOptionSwitch(const ProxyProviderOptions& options, ProviderOption option) {
  ProxyProviderOptions o = options;
  // Absent reads as on, the same value resetProviderOption writes, so adding a switch does not
  // flip what is shown. Options of other kinds give false.
  if (auto* s = providerSwitchField(o, option)) return s->value_or(true);
  return false;
}

QList<ProviderOptionGroup> addableProviderOptionGroups(const QList<ProviderOption>& shown,
                                                       const AppLocalizations& messages) {
  QList<ProviderOptionGroup> out;
  for (ProviderOption option : kProviderOptions) {
    if (shown.contains(option)) continue;
    const QString title = providerOptionSection(option, messages);
    // Groups are found by their title. With url and udp shown, the result is health check
    // (interval, timeout, lazy, expected status), name (prefix, suffix) and connection
    // (certificate check, IP version).
    auto it = std::find_if(out.begin(), out.end(), [&](const ProviderOptionGroup& g) { return g.title == title; });
    if (it == out.end()) out.append({title, {option}});
    else it->options.append(option);
  }
  return out;
}

}  // namespace ov
