#pragma once

// Record lists (logs, requests, DNS queries).
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The tone of a label in record lists.
enum class RecordTone { neutral, success, warning, error };

// A facet by which record lists are filtered.
enum class RecordFacetKind {
  network, rule, mitm, app, proxy, level, type, initiator, cache, rcode
};

template <>
struct EnumTraits<RecordTone> {
  static constexpr std::string_view typeName = "RecordTone";
  static constexpr std::array<EnumEntry<RecordTone>, 4> entries{{
      {RecordTone::neutral, "neutral", "neutral"},
      {RecordTone::success, "success", "success"},
      {RecordTone::warning, "warning", "warning"},
      {RecordTone::error, "error", "error"}}};
};

template <>
struct EnumTraits<RecordFacetKind> {
  static constexpr std::string_view typeName = "RecordFacetKind";
  static constexpr std::array<EnumEntry<RecordFacetKind>, 10> entries{{
      {RecordFacetKind::network, "network", "network"},
      {RecordFacetKind::rule, "rule", "rule"},
      {RecordFacetKind::mitm, "mitm", "mitm"},
      {RecordFacetKind::app, "app", "app"},
      {RecordFacetKind::proxy, "proxy", "proxy"},
      {RecordFacetKind::level, "level", "level"},
      {RecordFacetKind::type, "type", "type"},
      {RecordFacetKind::initiator, "initiator", "initiator"},
      {RecordFacetKind::cache, "cache", "cache"},
      {RecordFacetKind::rcode, "rcode", "rcode"}}};
};

}  // namespace ov
