#include "app/models/connection_query.h"

#include <algorithm>
#include <array>

#include "app/common/search.h"
#include "app/common/string.h"
#include "app/models/common/text_find.h"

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

namespace {

// conditionsMatcher over conditionRows, reading each connection's texts once for all conditions.
class ConnectionConditions {
 public:
  explicit ConnectionConditions(const QList<ConnectionCondition>& conditions) {
    for (const auto& c : conditions) {
      if (c.excludes) {
        _exclusions.append(c);
        continue;
      }
      auto group = std::find_if(_groups.begin(), _groups.end(), [&](const auto& g) { return g.front().field == c.field; });
      if (group == _groups.end())
        _groups.append({c});
      else
        group->append(c);
    }
  }

  bool isEmpty() const { return _exclusions.isEmpty() && _groups.isEmpty(); }

  bool matches(ConnectionSearchTexts& texts) const {
    for (const auto& e : _exclusions)
      if (texts.holds(e)) return false;
    for (const auto& group : _groups) {
      if (std::none_of(group.begin(), group.end(), [&](const auto& c) { return texts.holds(c); })) return false;
    }
    return true;
  }

 private:
  QList<ConnectionCondition> _exclusions;
  QList<QList<ConnectionCondition>> _groups;  // by field, in first-appearance order
};

}  // namespace

RecordPredicate<TrackerInfo> ConnectionQuery::matcher() const {
  return [conditions = ConnectionConditions(this->conditions)](const TrackerInfo& info) {
    ConnectionSearchTexts texts(info);
    return conditions.matches(texts);
  };
}

QString ConnectionQuery::toQueryText() const {
  QString out;
  // Whether `out` ends with the closing quote of a token, so that a word written right after it
  // is not at the start of a token.
  bool afterQuote = false;
  for (const auto& c : conditions) {
    if (!out.isEmpty()) out += u' ';
    const QString token = c.toText();
    out += token;
    const qsizetype valueAt =
        (c.excludes ? 1 : 0) + enumWire(c.field).size() + 1 + (c.match == ConditionMatch::equals ? 1 : 0);
    afterQuote = token.size() > valueAt + 1 && token[valueAt] == u'"' && token.back() == u'"';
  }
  // A free word that reads as a token where a word starts (one that followed a closing quote in
  // the text as typed) is written right after a closing quote: after the last condition's, or
  // after an empty token, which makes no condition.
  for (const QStringView word : QStringView(text).split(u' ', Qt::SkipEmptyParts)) {
    Token token;
    if (matchToken(word, 0, token)) {
      if (!afterQuote) {
        if (!out.isEmpty()) out += u' ';
        out += QStringLiteral("host:\"\"");
      }
    } else if (!out.isEmpty()) {
      out += u' ';
    }
    out += word;
    afterQuote = false;
  }
  return out;
}

std::optional<RecordPredicate<TrackerInfo>> trackerInfoQueryMatcher(const QString& text) {
  const ConnectionQuery query = ConnectionQuery::parse(text);
  SearchQuery search(query.text);
  if (search.isEmpty() && query.conditions.isEmpty()) return std::nullopt;
  return [search = std::move(search), conditions = ConnectionConditions(query.conditions)](const TrackerInfo& info) {
    ConnectionSearchTexts texts(info);
    if (!search.isEmpty()) {
      const QString& text = texts.searchText();
      for (const QString& term : search.terms())
        if (!containsUnits(text, term)) return false;
    }
    return conditions.matches(texts);
  };
}

}  // namespace ov
