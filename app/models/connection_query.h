#pragma once

// The query language of the connection lists: conditions on named fields ("host:example",
// "-app:=chrome.exe", "rule:\"Proxy Group\"") among free text.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/models/common/tracker_info.h"
#include "app/models/record_filter.h"

namespace ov {

using ConnectionCondition = RecordCondition<TrackerInfo, ConnectionField>;

struct ConnectionQuery {
  QList<ConnectionCondition> conditions;  // in the order they stand in the text
  QString text;                           // the free text that remains, single-spaced

  OV_RECORD(ConnectionQuery, field("conditions", &ConnectionQuery::conditions, kNoJson),
            field("text", &ConnectionQuery::text, kNoJson))

  // Never fails: what is not a well-formed condition token stays in the free text, and a token
  // whose value is empty disappears without a condition.
  //
  // A token starts at the start of the text or right after a whitespace character: an optional
  // "-" (exclude), a field name in lower case, ":", an optional "=" (equals), then the value: a
  // double quote, any run of characters but double quotes and an optional closing quote (a
  // missing one lets the value run to the end), or a bare word whose first character is not
  // whitespace, a double quote or "=".
  static ConnectionQuery parse(const QString& text);

  bool isEmpty() const { return conditions.isEmpty(); }
  RecordPredicate<TrackerInfo> matcher() const;
  // The conditions' tokens, then the free words, joined by spaces: a text that parses back as an
  // equal query, for every query that `parse` gives. A free word that would read as a token is
  // written right after a closing quote (`host:"a"host:b` keeps "host:b" free text).
  QString toQueryText() const;
};

// A predicate over connections: every free-text term among the connection's search fields, and
// the conditions. None for a text without terms and conditions (nothing is filtered).
std::optional<RecordPredicate<TrackerInfo>> trackerInfoQueryMatcher(const QString& text);

}  // namespace ov
