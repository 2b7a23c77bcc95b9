/*
 * Reads proxy groups from JSON, resolves the member a group uses, finds groups by name and orders
 * members by delay. Name lookups go through a per-thread cache that recognises a list by its
 * storage address and size, so copies sharing that storage reuse one index.
 */
#include "app/models/common/group.h"

#include <QHash>
#include <algorithm>
#include <deque>
#include <stdexcept>

#include "app/models/common/json_fields.h"

namespace ov {

GroupType Group::readGroupTypeField(const Json& j) {
  if (!j.is_string()) throwWrongType("a text", j);
  try {
    return parseGroupType(fromUtf8(j.get_ref<const std::string&>()));
  } catch (const std::invalid_argument& e) {
    // Translated because callers of fromJson are promised JsonReadError; the parser's
    // std::invalid_argument would otherwise escape past their handlers.
    throw JsonReadError({}, QString::fromUtf8(e.what()));
  }
}

Group Group::fromJson(const Json& json) {
  requireKeys(json, {"type", "name"});
  return readRecordFields<Group>(json);
}

QString Group::getCurrentSelectedName(const QString& pick) const {
  if (isComputedSelected(type)) return now && !now->isEmpty() ? *now : pick;
  const bool isMember =
      all.isEmpty() || std::any_of(all.begin(), all.end(), [&](const Proxy& p) { return p.name == pick; });
  if (!pick.isEmpty() && isMember) return pick;
  return now.value_or(QString());
}

namespace {

struct GroupIndex {
  QList<Group> pinned;  // keeps the list's storage alive, so that no other list takes its address
  QHash<QString, qsizetype> byName;
};

class GroupIndexCache {
 public:
  const GroupIndex& indexOf(const QList<Group>& groups) {
    for (const GroupIndex& index : _indexes)
      if (index.pinned.constData() == groups.constData() && index.pinned.size() == groups.size()) return index;
    // Indexes of lists that only the cache still holds are dropped first.
    std::erase_if(_indexes, [](const GroupIndex& i) { return i.pinned.isDetached(); });
    // The front is the index built first, not the one used least recently, since a hit does not
    // reorder entries.
    if (_indexes.size() >= kKept) _indexes.pop_front();
    GroupIndex index{groups, {}};
    for (qsizetype i = 0; i < groups.size(); ++i) index.byName.insert(groups[i].name, i);  // later wins
    _indexes.push_back(std::move(index));
    // The reference lasts only until a later call drops this entry, so getGroup copies its result
    // out before returning.
    return _indexes.back();
  }

 private:
  static constexpr size_t kKept = 8;
  std::deque<GroupIndex> _indexes;
};

}  // namespace

std::optional<Group> getGroup(const QList<Group>& groups, const QString& name) {
  if (groups.isEmpty()) return std::nullopt;
  thread_local GroupIndexCache cache;
  const GroupIndex& index = cache.indexOf(groups);
  const auto it = index.byName.constFind(name);
  if (it == index.byName.cend()) return std::nullopt;
  return groups[*it];
}

int DelayState::compareTo(const DelayState& other) const {
  // Rank decides first, then the smaller delay: 80, 200, 0, -1, -5, -2 is already in sorted order.
  const auto rank = [](qint64 d) { return d > 0 ? 0 : d == 0 ? 1 : d == -1 ? 2 : 3; };
  const int a = rank(delay);
  const int b = rank(other.delay);
  if (a != b) return a < b ? -1 : 1;
  if (delay != other.delay) return delay < other.delay ? -1 : 1;
  if (group != other.group) return group ? -1 : 1;
  return 0;
}

}  // namespace ov
