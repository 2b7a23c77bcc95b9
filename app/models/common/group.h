#pragma once

// Proxy groups as the running core reports them, and the sort key of a member when a group's
// members are sorted by delay.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/enum/proxy_group.h"
#include "app/models/clash_config.h"

namespace ov {

// Measured delays in milliseconds by test URL, then by proxy name; none for a test without a
// result yet.
using DelayMap = OrderedMap<QString, OrderedMap<QString, std::optional<qint64>>>;

struct Group {
  GroupType type = GroupType::Selector;
  QList<Proxy> all;  // the members
  std::optional<QString> now;  // the member the core uses
  std::optional<bool> hidden;
  std::optional<QString> testUrl;  // the group's own delay-test URL
  QString icon;
  QString name;

  OV_RECORD(Group,
            field("type", "type", &Group::type, 0, &readGroupTypeField),
            field("all", &Group::all), field("now", &Group::now), field("hidden", &Group::hidden),
            field("testUrl", &Group::testUrl), field("icon", &Group::icon), field("name", &Group::name))

  // "type" (any letter case, "url-test" or "urltest" and so on) and "name" are required; any
  // other type fails. Throws JsonReadError.
  static Group fromJson(const Json& json);

  // The member the group uses, given the user's stored pick for it (empty when none): for the
  // types whose choice the core computes, `now` unless empty, else the pick; otherwise the pick
  // when it is a member (any pick is one of a group without members), else `now`.
  QString getCurrentSelectedName(const QString& pick) const;

  static GroupType readGroupTypeField(const Json& j);
};

// The group of that name in the list (the later of two namesakes), or none. The index of a list
// is built on its first lookup and kept while the list lives; the state replaces lists and never
// changes them. Per thread.
std::optional<Group> getGroup(const QList<Group>& groups, const QString& name);

// A member's delay when members are sorted by delay.
struct DelayState {
  qint64 delay = 0;  // ms when positive; 0 no result; -1 timed out; other negatives failed
  bool group = false;  // the `group` flag of the member's resolved selection

  OV_RECORD(DelayState, field("delay", &DelayState::delay, kNoJson), field("group", &DelayState::group, kNoJson))

  // Negative, zero or positive, as a sort comparison: positive delays first (shortest first),
  // then no result, then time-outs, then failures (most negative first); a set group flag first
  // among equal delays.
  int compareTo(const DelayState& other) const;
};

}  // namespace ov
