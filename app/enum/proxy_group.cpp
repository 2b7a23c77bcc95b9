#include "app/enum/proxy_group.h"

#include <stdexcept>

namespace ov {

GroupType parseGroupType(const QString& text) {
  const QString lower = text.toLower();
  if (lower == u"url-test" || lower == u"urltest") return GroupType::URLTest;
  if (lower == u"select" || lower == u"selector") return GroupType::Selector;
  if (lower == u"fallback") return GroupType::Fallback;
  if (lower == u"load-balance" || lower == u"loadbalance") return GroupType::LoadBalance;
  if (lower == u"relay") return GroupType::Relay;
  throw std::invalid_argument("Unsupported group type: " + text.toStdString());
}

QList<GroupType> selectableGroupTypes() {
  QList<GroupType> out;
  for (GroupType t : enumValues<GroupType>())
    if (t != GroupType::Relay) out.append(t);
  return out;
}

bool isComputedSelected(GroupType type) {
  return type == GroupType::URLTest || type == GroupType::Fallback;
}

const QList<QString>& groupTypeValueList() {
  static const QList<QString> names = [] {
    QList<QString> out;
    for (GroupType t : enumValues<GroupType>()) out.append(enumName(t));
    return out;
  }();
  return names;
}

std::optional<GroupType> getGroupType(const QString& text) {
  const auto& names = groupTypeValueList();
  const qsizetype i = names.indexOf(text);
  if (i < 0) return std::nullopt;
  return enumValues<GroupType>()[size_t(i)];
}

}  // namespace ov
