#include "app/models/connection_query.h"

#include <array>

#include "app/common/search.h"
#include "app/common/string.h"

namespace ov {

namespace {

bool isSpace(QChar c) { return isPatternWhitespace(c.unicode()); }

struct Token {
  ConnectionField field;
  bool excludes = false;
  bool equals = false;
  QStringView value;
  qsizetype end = 0;  // one past the token
};

// The value at `k`: a quoted run or a bare word.
bool matchValue(QStringView text, qsizetype k, Token& token) {
  const qsizetype n = text.size();
  if (k < n && text[k] == u'"') {
    const qsizetype close = text.indexOf(u'"', k + 1);
    if (close < 0) {
      token.value = text.mid(k + 1);
      token.end = n;
    } else {
      token.value = text.mid(k + 1, close - k - 1);
      token.end = close + 1;
    }
    return true;
  }
  if (k >= n || isSpace(text[k]) || text[k] == u'=') return false;
  qsizetype end = k;
  while (end < n && !isSpace(text[end])) ++end;
  token.value = text.mid(k, end - k);
  token.end = end;
  return true;
}

// A token starting at `i`, which the caller has checked starts the text or follows whitespace.
bool matchToken(QStringView text, qsizetype i, Token& token) {
  static constexpr auto kFields = enumValues<ConnectionField>();
  qsizetype j = i;
  if (j < text.size() && text[j] == u'-') {
    token.excludes = true;
    ++j;
  }
  const QStringView rest = text.mid(j);
  bool named = false;
  for (const ConnectionField field : kFields) {
    const auto name = EnumTraits<ConnectionField>::entries[size_t(field)].wire;
    const qsizetype len = qsizetype(name.size());
    if (rest.size() > len && rest[len] == u':' && rest.left(len) == QLatin1StringView(name.data(), len)) {
      token.field = field;
      j += len + 1;
      named = true;
      break;
    }
  }
  if (!named) return false;
  if (j < text.size() && text[j] == u'=') {
    token.equals = true;
    return matchValue(text, j + 1, token);
  }
  return matchValue(text, j, token);
}

// Trimmed, split at runs of whitespace and joined with single spaces.
QString normalizedText(QStringView text) {
  const QString trimmed = trimWhitespace(text);
  QString out;
  out.reserve(trimmed.size());
  bool inSpace = false;
  for (const QChar c : trimmed) {
    if (isSpace(c)) {
      inSpace = true;
      continue;
    }
    if (inSpace && !out.isEmpty()) out += u' ';
    inSpace = false;
    out += c;
  }
  return out;
}

}  // namespace

ConnectionQuery ConnectionQuery::parse(const QString& input) {
  const QStringView text(input);
  ConnectionQuery query;
  QString rest;
  rest.reserve(input.size());
  qsizetype copied = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    Token token;
    if ((i == 0 || isSpace(text[i - 1])) && matchToken(text, i, token)) {
      rest += text.mid(copied, i - copied);
      rest += u' ';
      const QString value = trimWhitespace(token.value);
      if (!value.isEmpty())
        query.conditions.append(ConnectionCondition(token.field, value, token.excludes,
                                                    token.equals ? ConditionMatch::equals : ConditionMatch::contains));
      i = copied = token.end;
      continue;
    }
    ++i;
  }
  rest += text.mid(copied);
  query.text = normalizedText(rest);
  return query;
}

RecordPredicate<TrackerInfo> ConnectionQuery::matcher() const {
  auto rows = conditionRows(conditions);
  return conditionsMatcher(std::move(rows.exclusions), std::move(rows.groups));
}

QString ConnectionQuery::toQueryText() const {
  QStringList parts;
  for (const auto& c : conditions) parts.append(c.toText());
  if (!text.isEmpty()) parts.append(text);
  return parts.join(u' ');
}

std::optional<RecordPredicate<TrackerInfo>> trackerInfoQueryMatcher(const QString& text) {
  const ConnectionQuery query = ConnectionQuery::parse(text);
  SearchQuery search(query.text);
  if (search.isEmpty() && query.conditions.isEmpty()) return std::nullopt;
  std::optional<RecordPredicate<TrackerInfo>> conditions;
  if (!query.conditions.isEmpty()) conditions = query.matcher();
  return [search = std::move(search), conditions = std::move(conditions)](const TrackerInfo& info) {
    if (!search.isEmpty()) {
      SearchTexts texts;
      for (const QString& f : info.searchFields()) texts.append(f);
      if (!search.matchesText(SearchQuery::textOf(texts))) return false;
    }
    return !conditions || (*conditions)(info);
  };
}

}  // namespace ov
