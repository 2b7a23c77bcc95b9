#include "app/providers/actions/scripts.h"

#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/request.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/database.h"
#include "app/database/scripts_dao.h"
#include "app/providers/app_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/progress.h"

namespace ov {

const ActionProvider<ScriptsAction> scriptsActionProvider = actionProvider<ScriptsAction>("scriptsActionProvider");
const ActionProvider<GeoResourceAction> geoResourceActionProvider =
    actionProvider<GeoResourceAction>("geoResourceActionProvider");

ProfilesEnvironment& ScriptsAction::env() const { return *container().read(profilesEnvironmentProvider); }

void ScriptsAction::showScript(const Script& script) {
  auto& list = container().notifier(scriptsProvider);
  if (!list.value()) return;  // still loading: the loaded rows will hold it
  QList<Script> scripts = *list.value();
  auto found = std::find_if(scripts.begin(), scripts.end(), [&](const Script& s) { return s.id == script.id; });
  if (found != scripts.end())
    *found = script;
  else
    scripts.append(script);
  list.setValue(std::move(scripts));
}

QCoro::Task<void> ScriptsAction::putScript(Script script) {
  // Tasks are named before they are awaited (GCC 12 coroutine pitfalls).
  auto writing = env().database->run([script](SqliteConnection& c) { ScriptsDao::put(c, script); });
  co_await std::move(writing);
  showScript(script);
  _applyIfInUse(script.id);
}

QCoro::Task<Script> ScriptsAction::updateScript(Script script) {
  if (!script.url) throw MessageException(QStringLiteral("The script has no address to update from"));
  UpdatingKeys& keys = container().notifier(updatingKeysProvider);
  const QString key = script.updatingKey();
  const qint64 token = keys.start(key, UpdatingScope::local);
  std::exception_ptr failure;
  Script updated = script;
  HttpTextResponse response;
  try {
    // The request client refuses bodies above its size cap.
    auto fetching = env().request->getTextResponseForUrl(*script.url);
    response = co_await std::move(fetching);
    auto saving = writeAsStringAtomically(script.path(), response.body);
    co_await std::move(saving);
    updated.lastUpdateTime = DateTime::now();
    auto putting = putScript(updated);
    co_await std::move(putting);
  } catch (...) {
    failure = std::current_exception();
  }
  container().notifier(updatingKeysProvider).stop(key, token);
  if (failure) std::rethrow_exception(failure);
  co_return updated;
}

QCoro::Task<void> ScriptsAction::deleteScript(qint64 id) {
  const std::optional<Profile> current = container().read(currentProfileProvider);
  const std::optional<qint64> currentScript = current ? current->scriptId : std::nullopt;
  auto deleting = env().database->run([id](SqliteConnection& c) {
    c.run(QStringLiteral("DELETE FROM \"scripts\" WHERE \"id\" = ?"), {sqlValue(id)});
  });
  co_await std::move(deleting);
  auto& list = container().notifier(scriptsProvider);
  if (list.value()) {
    QList<Script> scripts = *list.value();
    scripts.removeIf([id](const Script& s) { return s.id == id; });
    list.setValue(std::move(scripts));
  }
  env().profiles->updateWhere([id](const Profile& p) { return p.scriptId == id; },
                              [](const Profile& p) {
                                Profile out = p;
                                out.scriptId.reset();
                                return out;
                              });
  if (currentScript == id) env().setup->applyProfileDebounce(false);
}

void ScriptsAction::_applyIfInUse(qint64 id) {
  const std::optional<Profile> current = container().read(currentProfileProvider);
  if (current && current->scriptId == id) env().setup->applyProfileDebounce(false);
}

// ---------------------------------------------------------------------------------------------

GeoResourceAction::GeoResourceAction(Ref& ref) : Action(ref) {
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, CoreStatus next) {
    // The updating keys drop their core-scoped keys by themselves at the same moment.
    if (next != CoreStatus::connected) _tokens.clear();
  });
}

void GeoResourceAction::handleCoreUpdate(const QString& type, bool updating, bool /*skipped*/,
                                         const std::optional<QString>& /*error*/) {
  const GeoResource resource = geoResourceFromJson(type.toLower());
  if (updating)
    _startUpdating(resource);
  else
    _stopUpdating(resource);
}

void GeoResourceAction::_startUpdating(GeoResource resource) {
  if (_tokens.count(resource)) return;
  _tokens[resource] = container().notifier(updatingKeysProvider).start(updatingKey(resource), UpdatingScope::core);
}

void GeoResourceAction::_stopUpdating(GeoResource resource, std::optional<qint64> token) {
  const auto held = _tokens.find(resource);
  if (held == _tokens.end() || (token && *token != held->second)) return;
  const qint64 mine = held->second;
  _tokens.erase(held);
  container().notifier(updatingKeysProvider).stop(updatingKey(resource), mine);
}

}  // namespace ov
