// The names a YAML configuration defines, read for the completion and kept through edits that
// stay outside the sections holding them.

#include "app/common/editor/clash_completion_source.h"

#include <QRegularExpression>

namespace ov {

namespace {

// One entry of a proxies or proxy-groups list while its lines are being read. The column is where
// the keys after the dash start: "  - name: a" gives 4, and a later "    type: ss" belongs to the
// same entry because it starts at 4 too.
struct Item {
  int column = 0;
  std::optional<QString> name;
  std::optional<QString> type;
};

// Has to cover the same sections as isItemSection and isNameListSection together: follow keeps the
// old names after an edit inside a section not listed here, so a key missing from this set would
// leave stale names.
bool holdsNames(const QString& key) {
  static const QSet<QString> keys{"proxies", "proxy-groups", "proxy-providers", "rule-providers", "sub-rules"};
  return keys.contains(key);
}

bool isItemSection(const std::optional<QString>& section) {
  return section == QStringLiteral("proxies") || section == QStringLiteral("proxy-groups");
}

bool isNameListSection(const std::optional<QString>& section) {
  return section == QStringLiteral("proxy-providers") || section == QStringLiteral("rule-providers") ||
         section == QStringLiteral("sub-rules");
}

// A cheap test before parsing: whether the line can hold a section start or a name.
bool mayName(const QString& line, const std::optional<QString>& section, int base, const std::optional<Item>& item) {
  qsizetype i = 0;
  while (i < line.size() && line[i] == u' ') ++i;
  if (i == line.size()) return false;
  const bool dash = line[i] == u'-' && (i + 1 == line.size() || line[i + 1] == u' ');
  // A line at column 0 goes on to the parser whatever the current section is, since it may end
  // that section.
  if (i == 0 && !dash) return true;
  if (isItemSection(section)) {
    if (dash) return true;
    // Below the dash line, just the name and type at the entry's own column matter; a quoted key
    // passes as well because its text is not compared here.
    if (!item || i != item->column) return false;
    const QStringView rest = QStringView(line).mid(i);
    return rest.startsWith(u"name") || rest.startsWith(u"type") || rest.startsWith(u'"') || rest.startsWith(u'\'');
  }
  if (isNameListSection(section)) return !dash && (base < 0 || i == base);
  return false;
}

}  // namespace

ClashCompletionSource::DocumentNames ClashCompletionSource::readNames(const CompletionRequest& request) {
  DocumentNames names;
  std::optional<QString> section;
  int base = -1;  // the list's indentation, -1 until the section's first entry
  std::optional<Item> item;
  // Stores the open entry under the current section, so it has to run before the section changes.
  // An entry without a name is dropped, and of two entries with the same name the first one stays.
  auto finish = [&] {
    if (item && item->name && !item->name->isEmpty()) {
      auto& map = section == QStringLiteral("proxy-groups") ? names.groups : names.proxies;
      if (!map.contains(*item->name)) map.insert(*item->name, item->type.value_or(QString()));
    }
    item.reset();
  };
  static const QRegularExpression flow(QStringLiteral(R"((?:^|[{,])\s*(name|type)\s*:\s*('[^']*'|"[^"]*"|[^,}]*))"));
  for (int index = 0; index < request.lineCount; ++index) {
    const QString text = request.lineAt(index);
    if (!mayName(text, section, base, item)) continue;
    const auto line = YamlLine::parse(text);
    if (!line) continue;
    if (line->indent == 0 && !line->isItem) {
      finish();
      section = line->key;
      names.sectionStarts.append({index, line->key && holdsNames(*line->key)});
      base = -1;
      continue;
    }
    if (isItemSection(section)) {
      if (line->isItem) {
        // The first dash fixes the list's indentation. With base 2, a nested list at indent 6,
        // such as a group's members, opens no new entry.
        if (base < 0) base = line->indent;
        if (line->indent == base) {
          finish();
          item = Item{line->column, std::nullopt, std::nullopt};
          if (line->content.startsWith(u'{')) {
            auto it = flow.globalMatch(line->content);
            while (it.hasNext()) {
              const auto m = it.next();
              (m.captured(1) == QStringLiteral("name") ? item->name : item->type) = unquoteYaml(m.captured(2));
            }
            // An entry such as {name: a, type: ss} is taken as complete on its line, so later
            // lines cannot add to it.
            finish();
            continue;
          }
        }
      }
      // The dash line itself also gets here, as its first key sits at the entry's column.
      if (item && line->column == item->column && line->key) {
        if (*line->key == QStringLiteral("name")) item->name = line->value;
        else if (*line->key == QStringLiteral("type")) item->type = line->value;
      }
    } else if (isNameListSection(section)) {
      if (line->isItem || !line->key) continue;
      if (base < 0) base = line->indent;
      if (line->indent != base) continue;
      auto& list = *section == QStringLiteral("proxy-providers") ? names.proxyProviders
                   : *section == QStringLiteral("rule-providers") ? names.ruleProviders
                                                                  : names.subRules;
      list.append(*line->key);
    }
  }
  finish();
  return names;
}

// Tries to keep the names across an edit instead of reading the whole document again. The section
// starts are shifted after every check has passed, so a false result leaves the names untouched.
bool ClashCompletionSource::follow(DocumentNames& names, const LinesEdit& edit, const CompletionRequest& request) {
  const int s = edit.firstLine;
  if (s + edit.newLines >= request.lineCount - 1) return false;
  qsizetype passed = -1;
  for (qsizetype i = 0; i < names.sectionStarts.size() && names.sectionStarts[i].first <= s + edit.oldLines; ++i) {
    if (names.sectionStarts[i].first >= s) return false;
    passed = i;
  }
  if (passed >= 0 && names.sectionStarts[passed].second) return false;
  for (int line = s; line <= s + edit.newLines && line < request.lineCount; ++line) {
    const auto parsed = YamlLine::parse(request.lineAt(line));
    if (parsed && parsed->indent == 0 && !parsed->isItem && parsed->key) return false;
  }
  for (qsizetype i = passed + 1; i < names.sectionStarts.size(); ++i) names.sectionStarts[i].first += edit.newLines - edit.oldLines;
  return true;
}

const ClashCompletionSource::DocumentNames& ClashCompletionSource::namesOf(const CompletionRequest& request) {
  if (_names && _namesVersion >= 0 && _namesVersion < request.version && request.editSince) {
    if (const auto edit = request.editSince(_namesVersion); edit && follow(*_names, *edit, request)) _namesVersion = request.version;
  }
  if (!_names || _namesVersion != request.version) {
    _names = readNames(request);
    _namesVersion = request.version;
  }
  return *_names;
}

}  // namespace ov
