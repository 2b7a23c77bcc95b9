#pragma once

// One-line rewrite programs of Loon plugins ("request if COND then ACTION | ... [with OPTIONS]")
// translated into the core's URL, header and body rewrite lines, local answers and scripts, each
// selected by a URL pattern and optional patterns over the raw request and response heads.
// Pure; bad input gives a failure value, never an exception.

#include <QList>
#include <QString>
#include <optional>
#include <variant>

#include "app/common/ordered_map.h"

namespace ov {

// A local answer: `pattern` over the URL, `head` over the raw request head when set.
struct LoonMock {
  std::optional<QString> head;
  OrderedMap<QString, QString> params;
  QString pattern;
  friend bool operator==(const LoonMock&, const LoonMock&) = default;
};

struct LoonScript {
  OrderedMap<QString, QString> fields;
  QString path;
  QString tag;
  friend bool operator==(const LoonScript&, const LoonScript&) = default;
};

struct LoonRewrite {
  QList<QString> urlRewrites;
  QList<QString> headerRewrites;
  QList<QString> bodyRewrites;
  QList<LoonMock> mocks;
  QList<LoonMock> requestMocks;
  QList<LoonScript> scripts;
  friend bool operator==(const LoonRewrite&, const LoonRewrite&) = default;
};

// `unreadable`: the line is malformed; `unsupported`: well formed, but the core's forms cannot
// express what it asks.
enum class LoonRewriteFailure { unreadable, unsupported };

std::variant<LoonRewrite, LoonRewriteFailure> translateLoonRewrite(const QString& line);

// The media type of a mock's data type ("json" gives "application/json"), looked up lower-cased;
// none for a type outside the table.
std::optional<QString> loonMediaType(const QString& type);

}  // namespace ov
