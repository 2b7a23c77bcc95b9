#pragma once

// Editing all custom proxies at once as share links, one per line. The core encodes proxies into
// links and decodes edited lines back into definitions; this unit matches the edited lines with
// the shown links and merges the decoded definitions into the new list, keeping the identity of
// every proxy whose line is unchanged or whose name comes back.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/models/custom_proxy.h"

namespace ov {

// The name a decoded definition goes by: its trimmed "name", or, when that is empty or a minus
// sign followed by digits (a link without a name), its "server", else its "type".
QString linkProxyName(const Json& definition);

// The wanted name, or the wanted name with "-01", "-02", ... appended, whichever is first not in
// `taken`; the result is added to `taken`.
QString freeProxyName(const QString& wanted, QSet<QString>& taken);

// A copy of `target` to which every key of `source` that `linked` lacks is added where `target`
// has none; where all three hold maps under a key, the same merge is applied to those maps.
Json withUnlinked(const Json& target, const Json& source, const Json& linked);

// The definition to store after a proxy was edited through its share link: `edited` as it is when
// there is no decoded old link or the type changed, else edited with the stored fields that the
// old link could not carry brought back.
Json withUnlinkedFields(const Json& edited, const std::optional<Json>& linked, const Json& stored);

struct ShareLinkLine {
  std::optional<CustomProxy> kept;  // the proxy whose shown link this line repeats exactly
  qint64 line = 0;                  // 1-based, blank lines counted
  QString link;                     // the line without surrounding white space
  friend bool operator==(const ShareLinkLine&, const ShareLinkLine&) = default;
};

class ShareLinkEdit {
 public:
  // The non-empty links joined with "\n": the text the editor shows.
  static QString textOf(const QList<QString>& links);
  // Matches the edited text's non-blank lines with the shown links (`links[i]` belongs to
  // `proxies[i]`, empty for a proxy the core could not encode).
  static ShareLinkEdit read(const QString& text, const QList<QString>& links, const QList<CustomProxy>& proxies);

  const QList<CustomProxy>& proxies() const { return _proxies; }
  const QList<QString>& links() const { return _links; }
  const QList<ShareLinkLine>& lines() const { return _lines; }

  // The lines without a kept proxy, which the core decodes.
  QList<ShareLinkLine> pending() const;
  // Proxy id to link for the proxies that had a link and that no line keeps.
  OrderedMap<qint64, QString> droppedLinks() const;

  // The new list of custom proxies. `decoded` holds the definitions of each pending line by line
  // number; `reservedNames` are names a proxy may not take (the profiles' group names);
  // `unlinked` holds, by proxy id, the single definition a dropped proxy's old link decodes to.
  QList<CustomProxy> apply(const QHash<qint64, QList<Json>>& decoded, const QSet<QString>& reservedNames,
                           const QHash<qint64, Json>& unlinked) const;

 private:
  QList<CustomProxy> _proxies;
  QList<QString> _links;
  QList<ShareLinkLine> _lines;
};

}  // namespace ov
