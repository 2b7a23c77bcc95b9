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

namespace {

std::optional<IconSet> firstWhere(const QList<IconSet>& sets, const std::function<bool(const IconSet&)>& test) {
  for (const IconSet& set : sets)
    if (test(set)) return set;
  return std::nullopt;
}

}  // namespace

ProfilesEnvironment& IconSetsAction::env() const { return *container().read(profilesEnvironmentProvider); }

QCoro::Task<QList<IconSet>> IconSetsAction::queryAll() {
  auto querying = env().database->run([](SqliteConnection& c) { return IconSetsDao::query(c); });
  QList<IconSet> sets = co_await std::move(querying);
  co_return sets;
}

QCoro::Task<std::optional<IconSet>> IconSetsAction::_stored(qint64 id) {
  auto querying = queryAll();
  const QList<IconSet> sets = co_await std::move(querying);
  std::optional<IconSet> found = firstWhere(sets, [id](const IconSet& set) { return set.id == id; });
  co_return found;
}

std::pair<QList<IconSetIcon>, QString> IconSetsAction::_parse(const QString& text) {
  try {
    return parseIconSet(text);
  } catch (const FormatException&) {
    throw MessageException(currentAppLocalizations().invalidIconSet());
  }
}

QCoro::Task<std::pair<QList<IconSetIcon>, QString>> IconSetsAction::_download(QString url) {
  auto fetching = env().request->getTextResponseForUrl(url);
  const HttpTextResponse response = co_await std::move(fetching);
  std::pair<QList<IconSetIcon>, QString> parsed = _parse(response.body);
  co_return parsed;
}

QString IconSetsAction::_nameOf(const QString& first, const QString& second, const QString& third) {
  for (const QString* candidate : {&first, &second, &third}) {
    const QString trimmed = candidate->trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return currentAppLocalizations().iconSets();
}

// GCC 12 mis-compiles a coroutine call whose argument is moved inside an awaited expression:
// every task here is named first and awaited on its own line.
QCoro::Task<IconSet> IconSetsAction::_put(IconSet set) {
  const IconSet row = set;
  auto writing = env().database->run([row](SqliteConnection& c) { IconSetsDao::put(c, row); });
  co_await std::move(writing);
  co_return set;
}

QCoro::Task<IconSet> IconSetsAction::importContent(QString fileName, QString content) {
  std::pair<QList<IconSetIcon>, QString> parsed = _parse(content);
  IconSet set;
  set.id = snowflake().id();
  set.name = _nameOf(QString(), parsed.second, fileStem(fileName));
  set.icons = parsed.first;
  set.lastUpdateTime = DateTime::now();
  auto putting = _put(set);
  IconSet stored = co_await std::move(putting);
  co_return stored;
}

QCoro::Task<IconSet> IconSetsAction::importUrl(QString url, QString name) {
  auto querying = queryAll();
  const QList<IconSet> sets = co_await std::move(querying);
  std::optional<IconSet> existing = firstWhere(sets, [&url](const IconSet& set) { return set.url == url; });
  if (!existing) {
    auto downloading = _download(url);
    std::pair<QList<IconSetIcon>, QString> downloaded = co_await std::move(downloading);
    IconSet set;
    set.id = snowflake().id();
    set.name = _nameOf(name, downloaded.second, fileStem(urlFileName(url)));
    set.url = url;
    set.icons = downloaded.first;
    set.lastUpdateTime = DateTime::now();
    auto putting = _put(set);
    IconSet stored = co_await std::move(putting);
    co_return stored;
  }
  if (!name.isEmpty()) existing->name = name;
  auto syncing = sync(*existing);
  IconSet synced = co_await std::move(syncing);
  co_return synced;
}

QCoro::Task<IconSet> IconSetsAction::sync(IconSet set) {
  auto readingEarlier = _stored(set.id);
  const std::optional<IconSet> earlier = co_await std::move(readingEarlier);
  auto downloading = _download(set.url);
  std::pair<QList<IconSetIcon>, QString> downloaded = co_await std::move(downloading);
  IconSet merged = set;
  if (earlier) {
    auto readingLater = _stored(set.id);
    const std::optional<IconSet> later = co_await std::move(readingLater);
    if (!later) co_return set;                          // deleted meanwhile
    if (later->url != earlier->url) co_return *later;  // its address changed meanwhile
    merged = *later;
    merged.url = set.url;
    merged.name = set.name == earlier->name ? later->name : set.name;
  }
  if (!downloaded.first.isEmpty()) merged.icons = downloaded.first;
  merged.lastUpdateTime = DateTime::now();
  auto putting = _put(merged);
  IconSet stored = co_await std::move(putting);
  co_return stored;
}

}  // namespace ov
