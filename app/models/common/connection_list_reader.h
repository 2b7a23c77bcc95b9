#pragma once

// The "connection.list" answer read straight from its JSON text, for the connection pollers: a
// second of 5,000 connections is about 4 MB of text, which the general JSON tree reads in ~100 ms.

#include <QList>
#include <string_view>

#include "app/models/common/tracker_info.h"

namespace ov {

// Exactly trackerInfosOf(Json::parse(text)): the same records (key order, defaults, duplicate
// keys taking the last value) and the same failures (Json's parse_error for text that is not
// JSON, JsonReadError with the same path and problem for a damaged connection). Well-formed
// connections are read from a validating simdjson tree; anything it does not take as it comes
// (text it rejects, such as a byte-order mark, numbers beyond 64 bits or nesting past 1,024; a
// connection with a missing or mistyped key, a duplicate key or an unusual date-time) goes to the
// general reader, the whole text or that one connection. Pure; safe in a background worker.
QList<TrackerInfo> trackerInfosOfText(std::string_view text);

}  // namespace ov
