#pragma once

// What the custom proxy editor shows of each field: its row label, the section it is offered
// under, the input limit, its placeholder, and how typed digits become a number.

#include <QList>
#include <QString>

#include <optional>

#include "app/enum/proxy_field.h"
#include "app/l10n/l10n.h"

namespace ov {

// The sections offered options are grouped under when they are added, in this order.
enum class ProxyOptionSection { authentication, transport, tls, other, connection };

QString proxyOptionSectionLabel(ProxyOptionSection section, const AppLocalizations& t);

// Username, password, uuid, psk, key, privateKey, publicKey, privateKeyPassphrase, preSharedKey
// and authStr: the rows shown under "Authentication".
bool isProxyEditorCredential(ProxyField field);
ProxyOptionSection proxyFieldSection(ProxyField field);
QString proxyFieldLabel(ProxyField field, const AppLocalizations& t);
// Characters a row of the field accepts.
int proxyFieldMaxLength(ProxyField field);
// The placeholder of a text or number row that has its own ("100 Mbps", "443,8000-9000", "GET").
std::optional<QString> proxyFieldPlaceholder(ProxyField field);

// Digits typed into a number row as the integer they spell ("0123" gives 123); none for an
// empty text, anything that is not all ASCII digits, or a value past the 64-bit range.
std::optional<qint64> proxyEditorDigits(const QString& text);

// The field's key path joined with ".", as `requiredKeys` names keys.
QString proxyFieldKey(ProxyField field);

// Hidden options grouped by section, sections in order and without empty ones, each section's
// options in field order.
struct ProxyOptionGroup {
  ProxyOptionSection section;
  QList<ProxyField> fields;
  friend bool operator==(const ProxyOptionGroup&, const ProxyOptionGroup&) = default;
};
QList<ProxyOptionGroup> proxyOptionGroups(const QList<ProxyField>& hidden);

}  // namespace ov
