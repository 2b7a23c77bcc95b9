#include "app/models/share_link.h"

#include <QHash>

#include "app/common/snowflake.h"
#include "app/common/string.h"
#include "app/enum/proxy_field.h"
#include "app/enum/rule.h"
#include "app/models/common/json_fields.h"

namespace ov {

namespace {

// Share-link definitions nest a few levels; deeper maps are taken from the target as they are.
constexpr int kMergeDepth = 64;

Json valueOrNull(const Json& map, const char* key) {
  if (!map.is_object()) return Json();
  auto it = map.find(key);
  return it == map.end() ? Json() : *it;
}

// "" or "-" followed by ASCII digits: what a link without a name leaves in "name".
bool isUnnamed(const QString& name) {
  if (name.isEmpty()) return true;
  if (name.size() < 2 || name[0] != u'-') return false;
  for (qsizetype i = 1; i < name.size(); ++i)
    if (name[i] < u'0' || name[i] > u'9') return false;
  return true;
}

Json mergeUnlinked(const Json& target, const Json& source, const Json& linked, int depth) {
  Json copy = target.is_object() ? target : Json::object();
  if (!source.is_object()) return copy;
  for (auto it = source.begin(); it != source.end(); ++it) {
    const std::string& key = it.key();
    const bool carried = linked.is_object() && linked.contains(key);
    if (!carried) {
      if (!copy.contains(key)) copy[key] = *it;
      continue;
    }
    auto own = copy.find(key);
    const Json& link = linked[key];
    if (depth < kMergeDepth && own != copy.end() && own->is_object() && it->is_object() && link.is_object())
      *own = mergeUnlinked(*own, *it, link, depth + 1);
  }
  return copy;
}

}  // namespace

QString linkProxyName(const Json& definition) {
  const Json name = valueOrNull(definition, "name");
  const QString text = name.is_null() ? QString() : trimWhitespace(jsonValueText(name));
  if (!isUnnamed(text)) return text;
  const Json server = valueOrNull(definition, "server");
  if (!server.is_null()) return jsonValueText(server);
  const Json type = valueOrNull(definition, "type");
  return type.is_null() ? QString() : jsonValueText(type);
}

QString freeProxyName(const QString& wanted, QSet<QString>& taken) {
  QString name = wanted;
  for (qint64 n = 1; taken.contains(name); ++n)
    name = wanted + u'-' + QString::number(n).rightJustified(2, u'0');
  taken.insert(name);
  return name;
}

Json withUnlinked(const Json& target, const Json& source, const Json& linked) {
  return mergeUnlinked(target, source, linked, 0);
}

Json withUnlinkedFields(const Json& edited, const std::optional<Json>& linked, const Json& stored) {
  if (!linked) return edited;
  if (valueOrNull(edited, "type") != valueOrNull(stored, "type")) return edited;
  return withUnlinked(edited, stored, *linked);
}

QString ShareLinkEdit::textOf(const QList<QString>& links) {
  QList<QString> shown;
  for (const QString& l : links)
    if (!l.isEmpty()) shown.append(l);
  return shown.join(u'\n');
}

ShareLinkEdit ShareLinkEdit::read(const QString& text, const QList<QString>& links, const QList<CustomProxy>& proxies) {
  ShareLinkEdit edit;
  edit._proxies = proxies;
  edit._links = links;
  struct Queue {
    QList<qsizetype> proxies;
    qsizetype next = 0;
  };
  QHash<QString, Queue> byLink;
  for (qsizetype i = 0; i < proxies.size() && i < links.size(); ++i)
    if (!links[i].isEmpty()) byLink[links[i]].proxies.append(i);
  qint64 number = 0;
  for (QStringView piece : QStringView(text).tokenize(u'\n')) {
    ++number;
    const QString line = trimWhitespace(piece);
    if (line.isEmpty()) continue;
    ShareLinkLine record{std::nullopt, number, line};
    auto it = byLink.find(line);
    if (it != byLink.end() && it->next < it->proxies.size()) record.kept = proxies[it->proxies[it->next++]];
    edit._lines.append(std::move(record));
  }
  return edit;
}

QList<ShareLinkLine> ShareLinkEdit::pending() const {
  QList<ShareLinkLine> out;
  for (const ShareLinkLine& l : _lines)
    if (!l.kept) out.append(l);
  return out;
}

OrderedMap<qint64, QString> ShareLinkEdit::droppedLinks() const {
  QSet<qint64> kept;
  for (const ShareLinkLine& l : _lines)
    if (l.kept) kept.insert(l.kept->id);
  OrderedMap<qint64, QString> out;
  for (qsizetype i = 0; i < _proxies.size() && i < _links.size(); ++i)
    if (!_links[i].isEmpty() && !kept.contains(_proxies[i].id)) out.insert(_proxies[i].id, _links[i]);
  return out;
}

QList<CustomProxy> ShareLinkEdit::apply(const QHash<qint64, QList<Json>>& decoded, const QSet<QString>& reservedNames,
                                        const QHash<qint64, Json>& unlinked) const {
  auto linkOf = [&](qsizetype i) { return i < _links.size() ? _links[i] : QString(); };
  QSet<qint64> keptIds;
  QList<CustomProxy> keptProxies;
  for (const ShareLinkLine& l : _lines)
    if (l.kept) {
      keptIds.insert(l.kept->id);
      keptProxies.append(*l.kept);
    }

  QHash<QString, CustomProxy> reusable;  // a later proxy of a name replaces an earlier one
  for (qsizetype i = 0; i < _proxies.size(); ++i)
    if (!linkOf(i).isEmpty() && !keptIds.contains(_proxies[i].id)) reusable.insert(_proxies[i].name(), _proxies[i]);

  QSet<QString> taken(ruleTargetNames().begin(), ruleTargetNames().end());
  taken.unite(reservedNames);
  for (qsizetype i = 0; i < _proxies.size(); ++i)
    if (linkOf(i).isEmpty()) taken.insert(_proxies[i].name());
  for (const CustomProxy& p : keptProxies) taken.insert(p.name());

  QList<CustomProxy> lined;
  for (const ShareLinkLine& l : _lines) {
    if (l.kept) {
      lined.append(*l.kept);
      continue;
    }
    for (const Json& definition : decoded.value(l.line)) {
      const QString wanted = linkProxyName(definition);
      std::optional<CustomProxy> previous;
      if (!taken.contains(wanted)) {
        auto it = reusable.find(wanted);
        if (it != reusable.end()) {
          previous = *it;
          reusable.erase(it);
        }
      }
      const QString name = freeProxyName(wanted, taken);
      Json next = definition.is_object() ? definition : Json::object();
      next["name"] = toUtf8(name);
      CustomProxy proxy;
      if (previous) {
        auto old = unlinked.constFind(previous->id);
        if (old != unlinked.cend() && valueOrNull(next, "type") == valueOrNull(previous->definition, "type"))
          next = withUnlinked(next, previous->definition, *old);
        proxy.id = previous->id;
        for (ProxyField f : previous->emptyOptions)
          if (previous->valueOf(f).is_null()) proxy.emptyOptions.insert(f);
      } else {
        proxy.id = snowflake().id();
      }
      proxy.definition = std::move(next);
      lined.append(std::move(proxy));
    }
  }

  // Proxies without a link stay behind the nearest kept proxy before them, or at the front.
  QList<CustomProxy> front;
  QHash<qint64, QList<CustomProxy>> behind;
  std::optional<qint64> marker;
  for (qsizetype i = 0; i < _proxies.size(); ++i) {
    const CustomProxy& p = _proxies[i];
    if (!linkOf(i).isEmpty()) {
      if (keptIds.contains(p.id)) marker = p.id;
    } else if (marker) {
      behind[*marker].append(p);
    } else {
      front.append(p);
    }
  }
  QList<CustomProxy> out = front;
  for (const CustomProxy& p : lined) {
    out.append(p);
    out += behind.take(p.id);
  }
  return out;
}

}  // namespace ov
