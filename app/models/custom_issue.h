#pragma once

// One problem found in the lists of a field-by-field profile: a closed family of sixteen kinds,
// each a value with its own fields.

#include <QList>
#include <QString>

#include <string_view>
#include <variant>

#include "app/common/record.h"
#include "app/enum/rule.h"

namespace ov {

namespace detail {

// A kind's name as a template argument, so that one template serves every kind of one shape.
template <size_t N>
struct IssueKind {
  char text[N]{};
  constexpr IssueKind(const char (&s)[N]) {  // NOLINT: made from a literal on purpose
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view name() const { return {text, N - 1}; }
};

}  // namespace detail

// The shapes that several kinds share; each kind is its own type, named as it is written.
template <detail::IssueKind Kind>
struct PlainIssue {
  OV_RECORD_NAMED(PlainIssue, Kind.name())
};
template <detail::IssueKind Kind>
struct NameIssue {
  QString name;
  OV_RECORD_NAMED(NameIssue, Kind.name(), field("name", &NameIssue::name))
};
template <detail::IssueKind Kind>
struct NamesIssue {
  QList<QString> names;
  OV_RECORD_NAMED(NamesIssue, Kind.name(), field("names", &NamesIssue::names))
};

using EmptyNameIssue = PlainIssue<"EmptyNameIssue">;
using ReservedNameIssue = NameIssue<"ReservedNameIssue">;
using DuplicateNameIssue = NameIssue<"DuplicateNameIssue">;
struct CoreRejectedIssue {
  QString message;
  OV_RECORD(CoreRejectedIssue, field("message", &CoreRejectedIssue::message))
};
using MissingProxiesIssue = NamesIssue<"MissingProxiesIssue">;
using MissingProvidersIssue = NamesIssue<"MissingProvidersIssue">;
using NoProxySourceIssue = PlainIssue<"NoProxySourceIssue">;
// Its names are the loop as a path that starts and ends with the same group.
using GroupLoopIssue = NamesIssue<"GroupLoopIssue">;
using InvalidEmptyFallbackIssue = NameIssue<"InvalidEmptyFallbackIssue">;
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
using MissingRuleSetIssue = NameIssue<"MissingRuleSetIssue">;
using MissingSubRuleIssue = NameIssue<"MissingSubRuleIssue">;
using MissingTargetIssue = NameIssue<"MissingTargetIssue">;
using MissingDialerIssue = NameIssue<"MissingDialerIssue">;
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
