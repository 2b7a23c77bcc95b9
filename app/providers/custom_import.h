#pragma once

// Bringing proxies into the custom proxies: names that clash with nothing in use, the link
// field's import of new definitions, and the batch rule by which imports never store the same
// proxy twice (a proxy of a running profile added to the local proxies goes through it); plus
// the error values of a YAML profile import.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <stdexcept>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/models/custom_proxy.h"

namespace ov {

// `base`, "-", and `n` padded with zeros to at least two digits.
QString numberedName(const QString& base, qint64 n);

// New custom proxies for the definitions, in order, each named by its link name made free among
// the reserved names, `reserved` and the existing proxies' names (and the earlier new ones).
QList<CustomProxy> importedCustomProxies(const QList<Json>& definitions, const QList<CustomProxy>& existing,
                                         const QSet<QString>& reserved);

struct ProxyImportBatch {
  QList<Json> added;                       // the working copies to store, with their final names
  QList<QString> names;                    // per incoming definition: its name here
  OrderedMap<QString, QString> dialers;    // final name to its dialer's final name
  OrderedMap<QString, QString> renamed;    // given name to final name (first mapping wins)
};
// The batch rule: a definition whose content (or account identity) is already stored takes the
// stored name and adds nothing; a repeat within the batch takes the earlier one's name; any
// other gets its own name unless reserved or taken, else the first free numbered form.
// `existing` are the stored definitions; `taken` names that may not be used (group names);
// `avoided` names a definition may keep as its own but that numbered names skip (the groups of
// the same import).
ProxyImportBatch importProxyBatch(const QList<Json>& incoming, const QList<Json>& existing, const QSet<QString>& taken,
                                  const QSet<QString>& avoided = {});

struct ProxyImport {
  std::optional<Json> definition;  // absent: already stored
  QString name;
};
ProxyImport importProxy(const Json& definition, const QList<Json>& existing, const QSet<QString>& taken);

enum class CustomImportIssue { unreadable, ruleType, entry };

// The error of a YAML import meant for the user.
class CustomImportException final : public std::runtime_error {
 public:
  CustomImportException(CustomImportIssue issue, QString name, QString detail);
  CustomImportIssue issue() const { return _issue; }
  const QString& name() const { return _name; }
  const QString& detail() const { return _detail; }
  // "CustomImportException(<issue>, <name>, <detail>)".
  QString toText() const;

 private:
  CustomImportIssue _issue;
  QString _name;
  QString _detail;
};

}  // namespace ov
