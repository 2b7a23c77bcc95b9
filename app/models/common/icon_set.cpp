#include "app/models/common/icon_set.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>

#include "app/common/json_text.h"
#include "app/common/string.h"
#include "app/models/common/format_exception.h"
#include "app/models/common/json_fields.h"

namespace ov {

namespace {

constexpr qsizetype kMaxRanked = 24;

bool isWebIconUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString makeLabel(const QString& name) { return fileStem(name).replace(u'_', u' '); }

// Labels remembered per icon record. A record has no identity of its own, so the text buffer of
// its name stands for it: copies of the record share it, and a changed name has a buffer of its
// own (the label depends on the name alone). An entry pins that buffer, so that no other text
// can take its address while the entry exists, and is dropped once only the cache holds it: the
// cache never keeps a record's texts alive past a sweep. Per thread, as the matching may run in
// a worker.
class IconLabelCache {
 public:
  QString labelOf(const QString& name) {
    // Literals and raw data carry no count of their holders; they are few and cheap to label.
    if (!name.data_ptr().isMutable()) return makeLabel(name);
    const Key key{name.constData(), name.size()};
    if (auto it = _entries.constFind(key); it != _entries.cend()) return it->nameIsLabel ? it->pin : it->label;
    pruneIfGrown();
    const QString label = makeLabel(name);
    // A name without extension or "_" is its own label and shares its buffer: holding it twice
    // would hide that the record has gone.
    const bool nameIsLabel = label.constData() == name.constData();
    _entries.insert(key, Entry{name, nameIsLabel ? QString() : label, nameIsLabel});
    return label;
  }

 private:
  using Key = std::pair<const QChar*, qsizetype>;
  struct Entry {
    QString pin;
    QString label;
    bool nameIsLabel = false;
  };

  // Entries whose name only the cache still holds are dropped whenever the cache has doubled
  // since the last sweep, so its size stays within twice the labels of living records.
  void pruneIfGrown() {
    if (qsizetype(_entries.size()) < 2 * _sweptAt) return;
    _entries.removeIf([](const auto& it) { return it.value().pin.isDetached(); });
    _sweptAt = std::max<qsizetype>(kFirstSweep, _entries.size());
  }

  static constexpr qsizetype kFirstSweep = 1024;
  QHash<Key, Entry> _entries;
  qsizetype _sweptAt = kFirstSweep;
};

}  // namespace

IconSetIcon IconSetIcon::fromJson(const Json& json) {
  requireKeys(json, {"name", "url"});
  return readRecordFields<IconSetIcon>(json);
}

QString IconSetIcon::label() const {
  thread_local IconLabelCache cache;
  return cache.labelOf(name);
}

QString IconSet::cover() const { return icons.isEmpty() ? QString() : icons.front().url; }

QString IconSet::updatingKey() const { return QStringLiteral("icon_set_") + QString::number(id); }

std::pair<QList<IconSetIcon>, QString> parseIconSet(const QString& text) {
  Json json;
  try {
    json = parseJsonText(text);
  } catch (const JsonTextError& e) {
    throw FormatException(e.problem());
  }
  if (!json.is_object()) throw FormatException(QStringLiteral("Not an icon set"));
  const auto icons = json.find("icons");
  if (icons == json.end() || !icons->is_array()) throw FormatException(QStringLiteral("Not an icon set"));

  QList<IconSetIcon> out;
  QSet<QString> taken;
  for (const Json& item : *icons) {
    if (!item.is_object()) continue;
    const auto url = item.find("url");
    if (url == item.end() || !url->is_string()) continue;
    const QString address = fromUtf8(url->get_ref<const std::string&>());
    if (!isWebIconUrl(address) || taken.contains(address)) continue;
    taken.insert(address);
    QString name;
    const auto given = item.find("name");
    if (given != item.end() && given->is_string()) name = trimWhitespace(fromUtf8(given->get_ref<const std::string&>()));
    if (name.isEmpty()) name = urlFileName(address);
    out.append({name, address});
  }
  if (out.isEmpty()) throw FormatException(QStringLiteral("An icon set without icons"));
  QString setName;
  const auto name = json.find("name");
  if (name != json.end() && name->is_string()) setName = trimWhitespace(fromUtf8(name->get_ref<const std::string&>()));
  return {out, setName};
}

QString compactIconName(const QString& text) {
  const QString lower = text.toLower();
  QString out;
  out.reserve(lower.size());
  for (const QChar c : lower)
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) out += c;
  return out;
}

QList<IconNameMatch> matchIconNames(const QList<QString>& names, const QString& query) {
  QList<IconNameMatch> out;
  const QString key = compactIconName(query);
  if (key.isEmpty()) return out;
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString compact = compactIconName(fileStem(names[i]));
    if (compact.isEmpty()) continue;
    qint64 score = 0;
    if (compact == key)
      score = 3;
    else if (compact.size() >= 3 && key.contains(compact))
      score = 2;
    else if (key.size() >= 3 && compact.contains(key))
      score = 1;
    if (score) out.append({i, compact.size(), score});
  }
  return out;
}

QList<ScoredIcon> scoredBy(const QList<IconSetIcon>& icons, const QList<IconNameMatch>& matches) {
  QList<ScoredIcon> out;
  out.reserve(matches.size());
  for (const IconNameMatch& m : matches)
    if (m.index >= 0 && m.index < icons.size()) out.append({icons[qsizetype(m.index)], m.length, m.score});
  return out;
}

QList<ScoredIcon> scoreFor(const QList<IconSetIcon>& icons, const QString& query) {
  QList<QString> names;
  names.reserve(icons.size());
  for (const IconSetIcon& icon : icons) names.append(icon.name);
  return scoredBy(icons, matchIconNames(names, query));
}

QList<IconSetIcon> rankIconMatches(const QList<ScoredIcon>& scored) {
  QList<ScoredIcon> unique;
  QSet<QString> seen;
  for (const ScoredIcon& s : scored) {
    if (seen.contains(s.icon.url)) continue;
    seen.insert(s.icon.url);
    unique.append(s);
  }
  std::stable_sort(unique.begin(), unique.end(), [](const ScoredIcon& a, const ScoredIcon& b) {
    return a.score != b.score ? a.score > b.score : a.length < b.length;
  });
  QList<IconSetIcon> out;
  for (qsizetype i = 0; i < unique.size() && i < kMaxRanked; ++i) out.append(unique[i].icon);
  return out;
}

}  // namespace ov
