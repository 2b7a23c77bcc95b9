#pragma once

// One problem found in the lists of a field-by-field profile: a closed family of sixteen kinds,
// each a value with its own fields.

#include <QList>
#include <QString>

#include <variant>

#include "app/common/record.h"
#include "app/enum/enum.h"

namespace ov {

struct EmptyNameIssue {
  OV_RECORD(EmptyNameIssue)
};
struct ReservedNameIssue {
  QString name;
  OV_RECORD(ReservedNameIssue, field("name", &ReservedNameIssue::name))
};
struct DuplicateNameIssue {
  QString name;
  OV_RECORD(DuplicateNameIssue, field("name", &DuplicateNameIssue::name))
};
struct CoreRejectedIssue {
  QString message;
  OV_RECORD(CoreRejectedIssue, field("message", &CoreRejectedIssue::message))
};
struct MissingProxiesIssue {
  QList<QString> names;
  OV_RECORD(MissingProxiesIssue, field("names", &MissingProxiesIssue::names))
};
struct MissingProvidersIssue {
  QList<QString> names;
  OV_RECORD(MissingProvidersIssue, field("names", &MissingProvidersIssue::names))
};
struct NoProxySourceIssue {
  OV_RECORD(NoProxySourceIssue)
};
struct GroupLoopIssue {
  QList<QString> names;  // the loop as a path that starts and ends with the same group
  OV_RECORD(GroupLoopIssue, field("names", &GroupLoopIssue::names))
};
struct InvalidEmptyFallbackIssue {
  QString name;
  OV_RECORD(InvalidEmptyFallbackIssue, field("name", &InvalidEmptyFallbackIssue::name))
};
struct InvalidFilterIssue {
  QString name;  // the label of the filter field
  QString message;
  OV_RECORD(InvalidFilterIssue, field("name", &InvalidFilterIssue::name),
            field("message", &InvalidFilterIssue::message))
};
struct InvalidPayloadIssue {
  RulePayloadError error = RulePayloadError::network;
  OV_RECORD(InvalidPayloadIssue, field("error", &InvalidPayloadIssue::error))
};
struct MissingRuleSetIssue {
  QString name;
  OV_RECORD(MissingRuleSetIssue, field("name", &MissingRuleSetIssue::name))
};
struct MissingSubRuleIssue {
  QString name;
  OV_RECORD(MissingSubRuleIssue, field("name", &MissingSubRuleIssue::name))
};
struct MissingTargetIssue {
  QString name;
  OV_RECORD(MissingTargetIssue, field("name", &MissingTargetIssue::name))
};
struct MissingDialerIssue {
  QString name;
  OV_RECORD(MissingDialerIssue, field("name", &MissingDialerIssue::name))
};
struct DialerLoopIssue {
  QString proxy;
  QString target;
  OV_RECORD(DialerLoopIssue, field("proxy", &DialerLoopIssue::proxy), field("target", &DialerLoopIssue::target))
};

class CustomIssue {
 public:
  using Value = std::variant<EmptyNameIssue, ReservedNameIssue, DuplicateNameIssue, CoreRejectedIssue,
                             MissingProxiesIssue, MissingProvidersIssue, NoProxySourceIssue, GroupLoopIssue,
                             InvalidEmptyFallbackIssue, InvalidFilterIssue, InvalidPayloadIssue,
                             MissingRuleSetIssue, MissingSubRuleIssue, MissingTargetIssue, MissingDialerIssue,
                             DialerLoopIssue>;

  template <class Kind>
    requires std::is_constructible_v<Value, Kind>
  CustomIssue(Kind kind) : _value(std::move(kind)) {}

  const Value& value() const { return _value; }
  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&_value);
  }
  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(_value);
  }

  // "CustomIssue.reservedName(name: GLOBAL)"; kinds without fields end in "()".
  QString toText() const;

  friend bool operator==(const CustomIssue& a, const CustomIssue& b) { return a._value == b._value; }
  friend size_t qHash(const CustomIssue& issue, size_t seed = 0) { return issue.hash(seed); }

 private:
  size_t hash(size_t seed) const;
  Value _value;
};

}  // namespace ov
