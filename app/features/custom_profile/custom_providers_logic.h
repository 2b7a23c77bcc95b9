#pragma once

// The logic of a field-by-field profile's providers page: which provider rows it shows and
// whether the profile can use each, how edited provider options are stored in its overrides, and
// the ten settings of the proxy-provider options editor (their names, groups, the value adding
// one writes and what removing one clears).

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "app/l10n/l10n.h"
#include "app/models/clash_provider.h"
#include "app/models/custom_profile_data.h"
#include "app/models/profile.h"
#include "app/models/profile_overrides.h"
#include "app/models/proxy_provider_options.h"

namespace ov {

struct CustomProxyProviderRow {
  QString name;
  std::optional<Profile> profile;  // the non-custom profile of that effective label
  bool invalid = false;
  friend bool operator==(const CustomProxyProviderRow&, const CustomProxyProviderRow&) = default;
};
struct CustomRuleProviderRow {
  QString name;
  std::optional<ClashProvider> provider;  // the stored rule provider of that label
  bool invalid = false;
  friend bool operator==(const CustomRuleProviderRow&, const CustomRuleProviderRow&) = default;
};
struct CustomProviderRows {
  QList<CustomProxyProviderRow> proxy;
  QList<CustomRuleProviderRow> rule;
  bool isEmpty() const { return proxy.isEmpty() && rule.isEmpty(); }
  friend bool operator==(const CustomProviderRows&, const CustomProviderRows&) = default;
};

// One row per referenced name, in the given order. Profiles are matched by effective label (the
// label, else the default label; custom profiles never match, a later profile wins over an
// earlier one of the same label) and rule providers by label. While `data` is absent no name is
// invalid; once known, a name the data's provider names lack is.
CustomProviderRows customProviderRows(const QList<QString>& proxyNames, const QList<QString>& ruleNames,
                                      const std::optional<CustomProfileData>& data, const QList<Profile>& profiles,
                                      const QList<ClashProvider>& ruleProviders);

// The overrides with `name`'s options stored: its old entry leaves, and unless `options` equal the
// defaults a new entry goes last; every other entry and section stays.
ProfileOverrides withProxyProviderOptions(const ProfileOverrides& overrides, const QString& name,
                                          const ProxyProviderOptions& options);

// The settings of the options editor, in the order of its rows and of its add sheet.
enum class ProviderOption {
  url, interval, timeout, lazy, expectedStatus, additionalPrefix, additionalSuffix, udp, skipCertVerify, ipVersion
};
inline constexpr std::array kProviderOptions{
    ProviderOption::url,         ProviderOption::interval,         ProviderOption::timeout,
    ProviderOption::lazy,        ProviderOption::expectedStatus,   ProviderOption::additionalPrefix,
    ProviderOption::additionalSuffix, ProviderOption::udp,         ProviderOption::skipCertVerify,
    ProviderOption::ipVersion};

enum class ProviderOptionEditor { text, number, toggle, ipVersion };

QString providerOptionLabel(ProviderOption option, const AppLocalizations& messages);
// "Health check", "Name" or "Connection".
QString providerOptionSection(ProviderOption option, const AppLocalizations& messages);
ProviderOptionEditor providerOptionEditor(ProviderOption option);
// A text option's most characters; 10 digits for the numbers; 0 for the rest.
int providerOptionMaxLength(ProviderOption option);
// "s" for the interval, "ms" for the timeout; none for the rest.
std::optional<QString> providerOptionUnit(ProviderOption option);

// Whether the option's field holds a value (an empty text counts).
bool hasProviderOption(const ProxyProviderOptions& options, ProviderOption option);
// The options whose fields hold a value, in order: the rows an editor opens with.
QList<ProviderOption> presentProviderOptions(const ProxyProviderOptions& options);
// Only the option's field set to what adding it writes: the default delay-test URL, 300 s,
// 5000 ms, on for the switches, empty texts, dual-stack.
ProxyProviderOptions resetProviderOption(const ProxyProviderOptions& options, ProviderOption option);
// Only the option's field made absent.
ProxyProviderOptions clearProviderOption(const ProxyProviderOptions& options, ProviderOption option);

// The text and number fields' values; the number text parses as a whole number, else absent.
std::optional<QString> providerOptionText(const ProxyProviderOptions& options, ProviderOption option);
ProxyProviderOptions withProviderOptionText(const ProxyProviderOptions& options, ProviderOption option,
                                            const QString& text);
ProxyProviderOptions withProviderOptionSwitch(const ProxyProviderOptions& options, ProviderOption option, bool on);
// A switch shows on while its field is absent.
bool providerOptionSwitch(const ProxyProviderOptions& options, ProviderOption option);

struct ProviderOptionGroup {
  QString title;
  QList<ProviderOption> options;
  friend bool operator==(const ProviderOptionGroup&, const ProviderOptionGroup&) = default;
};
// The options not in `shown`, in order, grouped by section; groups in the order of their first.
QList<ProviderOptionGroup> addableProviderOptionGroups(const QList<ProviderOption>& shown,
                                                       const AppLocalizations& messages);

}  // namespace ov
