/*
 * Turns edited share-link text into a new proxy list through two replaceable core calls, decode
 * and validate. shareLinkEditResult first has the pending lines decoded and checked, and a bad
 * line throws there, before any dropped link is sent. It then decodes the dropped links and hands
 * both results to the edit. The question about deleted proxies is computed separately, from the
 * two lists alone.
 */
#include "app/features/custom_profile/share_links.h"

#include "app/common/exception.h"

namespace ov {

namespace {

Json shareLinkDefinitionOf(const CoreJsonMap& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[toUtf8(key)] = value;
  return out;
}

// The limit applies to encoded bytes, not characters: 30,000 characters of three bytes each make
// 90,000 bytes, above the 65,536 allowed.
bool shareLinkLineSendable(const QString& link) {
  return !link.contains(QChar(u'\0')) && link.toUtf8().size() <= kMaxShareLinkLineBytes;
}

}  // namespace

ShareLinkCore ShareLinkCore::of(std::shared_ptr<CoreHandlerInterface> core) {
  ShareLinkCore out;
  // Each function holds its own shared pointer, which keeps the core alive for as long as the
  // function exists.
  out.decode = [core](QList<QString> lines) { return core->decodeShareLinks(std::move(lines)); };
  out.validate = [core](QList<Json> proxies) { return core->validateProxies(std::move(proxies)); };
  return out;
}

// The parameters are taken by value because the coroutine still uses them after suspending, when a
// caller's references might be gone.
QCoro::Task<QHash<qint64, QList<Json>>> decodeShareLinkLines(ShareLinkCore core, QList<ShareLinkLine> pending,
                                                             AppLocalizations t) {
  // Lines after the first unsendable one are not needed: it is reported unless an earlier line is.
  qsizetype sendable = 0;
  while (sendable < pending.size() && shareLinkLineSendable(pending[sendable].link)) ++sendable;
  QList<QString> lines;
  lines.reserve(sendable);
  for (qsizetype i = 0; i < sendable; ++i) lines.append(pending[i].link);
  QList<QList<CoreJsonMap>> answer;
  if (!lines.isEmpty()) {
    auto decoding = core.decode(std::move(lines));
    answer = co_await std::move(decoding);
  }

  QHash<qint64, QList<Json>> decoded;
  QList<std::pair<qint64, Json>> pairs;  // in line order, as sent for the check
  for (qsizetype i = 0; i < pending.size(); ++i) {
    // Unsent lines and lines the answer is too short for both read as empty, so the first of them
    // in text order is the one reported.
    const QList<CoreJsonMap> maps = i < sendable ? answer.value(i) : QList<CoreJsonMap>();
    if (maps.isEmpty()) throw MessageException(t.lineIssueTip(pending[i].line, t.shareLinksInvalid()));
    QList<Json>& definitions = decoded[pending[i].line];
    for (const CoreJsonMap& map : maps) {
      definitions.append(shareLinkDefinitionOf(map));
      pairs.append(std::pair<qint64, Json>(pending[i].line, definitions.last()));
    }
  }
  // Reached with no pairs only when nothing was pending, as a line without a map has already
  // thrown.
  if (pairs.isEmpty()) co_return decoded;

  QList<Json> definitions;
  definitions.reserve(pairs.size());
  for (const auto& pair : pairs) definitions.append(pair.second);
  auto validating = core.validate(std::move(definitions));
  const CoreIssueMap issues = co_await std::move(validating);
  if (!issues.isEmpty()) {
    const auto& [index, message] = *issues.begin();
    const qint64 line = index >= 0 && index < pairs.size() ? pairs[index].first : pairs.first().first;
    throw MessageException(t.lineIssueTip(line, message));
  }
  co_return decoded;
}

QCoro::Task<QList<CustomProxy>> shareLinkEditResult(ShareLinkCore core, ShareLinkEdit edit, QSet<QString> groupNames,
                                                    AppLocalizations t) {
  auto decoding = decodeShareLinkLines(core, edit.pending(), t);
  const QHash<qint64, QList<Json>> decoded = co_await std::move(decoding);

  const OrderedMap<qint64, QString> dropped = edit.droppedLinks();
  QHash<qint64, Json> oldMaps;
  if (!dropped.isEmpty()) {
    // Two parallel lists, so that answer i belongs to ids[i].
    QList<qint64> ids;
    QList<QString> links;
    for (const auto& [id, link] : dropped) {
      ids.append(id);
      links.append(link);
    }
    auto decodingOld = core.decode(std::move(links));
    const QList<QList<CoreJsonMap>> old = co_await std::move(decodingOld);
    // A dropped link that does not decode to exactly one map is not an error; its id is simply
    // absent from oldMaps.
    for (qsizetype i = 0; i < ids.size(); ++i)
      if (old.value(i).size() == 1) oldMaps.insert(ids[i], shareLinkDefinitionOf(old[i].first()));
  }
  co_return edit.apply(decoded, groupNames, oldMaps);
}

std::optional<QString> proxiesReplacedQuestion(const QList<CustomProxy>& previous, const QList<CustomProxy>& next,
                                               const AppLocalizations& t) {
  // Compared by id, so a renamed proxy is not a deletion. Ids 1, 2 replaced by 2, 3 report 1 as
  // deleted and 3 as added; additions alone ask nothing.
  QSet<qint64> previousIds, nextIds;
  for (const CustomProxy& p : previous) previousIds.insert(p.id);
  for (const CustomProxy& p : next) nextIds.insert(p.id);
  QList<QString> deleted, added;
  for (const CustomProxy& p : previous)
    if (!nextIds.contains(p.id)) deleted.append(p.name());
  if (deleted.isEmpty()) return std::nullopt;
  for (const CustomProxy& p : next)
    if (!previousIds.contains(p.id)) added.append(p.name());
  const QString removed = deleted.join(QStringLiteral(", "));
  if (added.isEmpty()) return t.proxiesRemovedTip(removed);
  return t.proxiesReplacedTip(removed, added.join(QStringLiteral(", ")));
}

}  // namespace ov
