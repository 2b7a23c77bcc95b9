#include "app/providers/actions/icon_sets.h"

#include "app/common/exception.h"
#include "app/common/request.h"
#include "app/common/snowflake.h"
#include "app/common/string.h"
#include "app/database/database.h"
#include "app/database/icons_dao.h"
#include "app/l10n/locale.h"
#include "app/models/common/format_exception.h"
#include "app/providers/profile_state.h"

namespace ov {

const ActionProvider<IconSetsAction> iconSetsActionProvider = actionProvider<IconSetsAction>("iconSetsActionProvider");

ProfilesEnvironment& IconSetsAction::env() const { return *container().read(profilesEnvironmentProvider); }

QCoro::Task<QList<IconSet>> IconSetsAction::queryAll() {
  co_return co_await env().database->run([](SqliteConnection& c) { return IconSetsDao::query(c); });
}

QCoro::Task<std::optional<IconSet>> IconSetsAction::_stored(qint64 id) {
  const QList<IconSet> sets = co_await queryAll();
  for (const IconSet& set : sets)
    if (set.id == id) co_return set;
  co_return std::nullopt;
}

std::pair<QList<IconSetIcon>, QString> IconSetsAction::_parse(const QString& text) {
  try {
    return parseIconSet(text);
  } catch (const FormatException&) {
    throw MessageException(currentAppLocalizations().invalidIconSet());
  }
}

QCoro::Task<std::pair<QList<IconSetIcon>, QString>> IconSetsAction::_download(QString url) {
  const HttpTextResponse response = co_await env().request->getTextResponseForUrl(url);
  co_return _parse(response.body);
}

QString IconSetsAction::_nameOf(const QString& first, const QString& second, const QString& third) {
  for (const QString* candidate : {&first, &second, &third}) {
    const QString trimmed = candidate->trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return currentAppLocalizations().iconSets();
}

QCoro::Task<IconSet> IconSetsAction::_put(IconSet set) {
  co_await env().database->run([set](SqliteConnection& c) { IconSetsDao::put(c, set); });
  co_return set;
}

QCoro::Task<IconSet> IconSetsAction::importContent(QString fileName, QString content) {
  const std::pair<QList<IconSetIcon>, QString> parsed = _parse(content);
  IconSet set;
  set.id = snowflake().id();
  set.name = _nameOf(QString(), parsed.second, fileStem(fileName));
  set.icons = parsed.first;
  set.lastUpdateTime = DateTime::now();
  co_return co_await _put(std::move(set));
}

QCoro::Task<IconSet> IconSetsAction::importUrl(QString url, QString name) {
  const QList<IconSet> sets = co_await queryAll();
  const auto found = std::find_if(sets.begin(), sets.end(), [&](const IconSet& s) { return s.url == url; });
  if (found == sets.end()) {
    const auto downloaded = co_await _download(url);
    IconSet set;
    set.id = snowflake().id();
    set.name = _nameOf(name, downloaded.second, fileStem(urlFileName(url)));
    set.url = url;
    set.icons = downloaded.first;
    set.lastUpdateTime = DateTime::now();
    co_return co_await _put(std::move(set));
  }
  IconSet existing = *found;
  if (!name.isEmpty()) existing.name = name;
  co_return co_await sync(std::move(existing));
}

QCoro::Task<IconSet> IconSetsAction::sync(IconSet set) {
  const std::optional<IconSet> earlier = co_await _stored(set.id);
  const auto downloaded = co_await _download(set.url);
  IconSet merged = set;
  if (earlier) {
    const std::optional<IconSet> later = co_await _stored(set.id);
    if (!later) co_return set;                           // deleted meanwhile
    if (later->url != earlier->url) co_return *later;  // its address changed meanwhile
    merged = *later;
    merged.url = set.url;
    merged.name = set.name == earlier->name ? later->name : set.name;
  }
  if (!downloaded.first.isEmpty()) merged.icons = downloaded.first;
  merged.lastUpdateTime = DateTime::now();
  co_return co_await _put(std::move(merged));
}

}  // namespace ov
