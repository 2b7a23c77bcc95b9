/*
 * Turns rule sets into files the core can read, stores their records, and has the running
 * configuration follow when a set it uses changes. New content or a download goes through the
 * core's compile first, which answers behavior and format; the resulting record then goes to the
 * in-memory copy of the table. Afterwards the current profile is checked for references by label,
 * and only a custom one that names the set leads to a debounced apply or to a reload of that
 * single set. Since other edits can land during the awaits, saving reads the stored record before
 * and after the compile and merges or gives way.
 */
#include "app/providers/actions/providers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/core/core_method.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/copies/clash_providers_copy.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/database.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/l10n/locale.h"
#include "app/models/references.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"

namespace ov {

const ActionProvider<ClashProvidersAction> clashProvidersActionProvider =
    actionProvider<ClashProvidersAction>("clashProvidersActionProvider");

namespace {

void removeIfPresent(const QString& path) {
  if (QFileInfo::exists(path)) QFile::remove(path);
}

// Moves `from` onto `to`, replacing it.
void moveOnto(const QString& from, const QString& to) {
  // QFile::rename refuses to overwrite, so the target has to go first; if it is still there, the
  // rename fails and the caller gets the exception.
  removeIfPresent(to);
  if (!QFile::rename(from, to)) throw MessageException(QStringLiteral("Could not move the rule set into place"));
}

}  // namespace

ProfilesEnvironment& ClashProvidersAction::env() const { return *ref().read(profilesEnvironmentProvider); }

// Answers from the copy once its data is loaded, and from a query of the table before that, so a
// call during start-up does not mistake "not loaded yet" for "deleted".
QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::stored(qint64 id) {
  ProfilesEnvironment& e = env();
  if (e.clashProviders->status() == CopyStatus::data) co_return e.clashProviders->find(id);
  const QList<ClashProvider> rows =
      co_await e.database->run([](SqliteConnection& c) { return ClashProvidersDao::query(c); });
  for (const ClashProvider& p : rows)
    if (p.id == id) co_return p;
  co_return std::nullopt;
}

QCoro::Task<ClashProvider> ClashProvidersAction::compile(ClashProvider provider, bool fetch) {
  // The first rule set may come before its folder exists; mkpath also succeeds when the folder is
  // already there.
  QDir().mkpath(QFileInfo(provider.path()).absolutePath());
  // Holding the shared pointer in the coroutine frame keeps the core object alive across the
  // await.
  std::shared_ptr<ProfileCore> core = env().core;
  const std::optional<QString> url = fetch ? std::optional<QString>(provider.url) : std::optional<QString>(QString());
  const std::pair<RuleProviderBehavior, RuleProviderFormat> answer =
      co_await core->compileRuleSet(provider.fileName(), url);
  ClashProvider result = provider;
  result.behavior = answer.first;
  result.format = answer.second;
  // A set now answered as not compiled must not keep the compiled file of an earlier answer beside
  // it.
  if (!result.isCompiled()) removeIfPresent(result.compiledPath());
  co_return result;
}

// Works under a temporary name so that content the core rejects leaves the present files
// untouched: for a file name "a" the source goes to "a.new" and the compiled form to "a.new.mrs",
// and both take their final places only after the core has answered.
QCoro::Task<ClashProvider> ClashProvidersAction::compileContent(ClashProvider provider, QByteArray bytes) {
  const QString temporaryName = provider.fileName() + QStringLiteral(".new");
  const QString temporary = appPath().getProviderCachePath(temporaryName);
  const QString temporaryCompiled = temporary + QStringLiteral(".mrs");
  std::shared_ptr<ProfileCore> core = env().core;
  // The first failure is kept here instead of leaving at once: later stages are skipped, the
  // temporary files are removed on every path, and then it is rethrown.
  std::exception_ptr failure;
  ClashProvider result = provider;
  try {
    safeWriteAsBytes(temporary, bytes);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    try {
      const std::pair<RuleProviderBehavior, RuleProviderFormat> answer =
          co_await core->compileRuleSet(temporaryName, QString());
      result.behavior = answer.first;
      result.format = answer.second;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!failure) {
    try {
      if (result.isCompiled()) {
        moveOnto(temporaryCompiled, result.compiledPath());
      } else {
        removeIfPresent(result.compiledPath());
      }
      moveOnto(temporary, result.path());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // After a successful move these names no longer exist and the calls do nothing.
  removeIfPresent(temporary);
  removeIfPresent(temporaryCompiled);
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

void ClashProvidersAction::clearCache(const ClashProvider& provider) const {
  removeIfPresent(provider.path());
  removeIfPresent(provider.compiledPath());
}

// A failed write is reported, not thrown, so callers carry on as after a success.
QCoro::Task<void> ClashProvidersAction::store(ClashProvider provider) {
  std::exception_ptr failure;
  try {
    co_await env().clashProviders->putAsync(provider);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportOptimisticFailure(failure);
}

// Makes sure the file the core reads exists before a configuration uses it. An existing one is
// taken as it is, without checking its age. A failed compile does not throw: the given provider
// comes back unchanged.
QCoro::Task<ClashProvider> ClashProvidersAction::prepare(ClashProvider provider) {
  if (QFileInfo::exists(provider.corePath())) co_return provider;
  std::exception_ptr failure;
  std::optional<ClashProvider> result;
  try {
    // With the source file present, only the compile is repeated, without a download; a set that
    // is not remote is not downloaded either.
    const bool fetch = provider.isRemote() && !QFileInfo::exists(provider.path());
    result = co_await compile(provider, fetch);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    commonPrint().log(QStringLiteral("prepare rule set ") + provider.label + QStringLiteral(": ") + compactError(failure),
                      LogLevel::warning);
    // The profile goes on without this rule set's fresh content; the user must know which.
    RunFeedback& feedback = globalState().feedback();
    feedback.showWarningBanner(currentAppLocalizations().failedItem(provider.label, feedback.userFacingErrorMessage(failure)));
    co_return provider;
  }
  // Through the copy, so the shown list and the row agree.
  if (!(*result == provider)) co_await store(*result);
  co_return *result;
}

// Given content wins over a download; with neither, only the record is saved. `previous` is the
// caller's earlier version, used for the old file name and label, while `before` is what is stored
// when the call starts. Failures of the compile reach the caller before anything is stored.
QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider, std::optional<QByteArray> content,
                                                             std::optional<ClashProvider> previous, bool refresh) {
  const std::optional<ClashProvider> before = co_await stored(provider.id);
  // A download is due on request, for a new remote set, or when the file name changed; a mere
  // rename of the label skips it.
  bool fetch = provider.isRemote() && (refresh || !previous || previous->fileName() != provider.fileName());
  ClashProvider result = provider;
  if (content) {
    result = co_await compileContent(provider, *content);
  } else if (fetch) {
    result = co_await compile(provider, true);
  }
  // A set with no stored record is new, so there is nothing to merge with.
  if (before) {
    const std::optional<ClashProvider> now = co_await stored(provider.id);
    if (!now || now->fileName() != before->fileName()) {
      // Deleted, or its address changed, while this ran: give way.
      if (!now || now->fileName() != result.fileName()) clearCache(result);
      co_return now ? *now : result;
    }
    // The label is merged three ways: stored "A", meanwhile renamed to "B", and saved here still
    // as "A" gives "B"; saved here as "C" gives "C". The order is taken from the stored record, so
    // a reordering made meanwhile survives.
    ClashProvider merged = result;
    merged.label = result.label != before->label ? result.label : now->label;
    merged.id = now->id;
    merged.order = now->order;
    result = merged;
  }
  env().clashProviders->put(result);
  // The old files go only after the new record is in place, and only when the new one does not use
  // the same name.
  if (previous && previous->fileName() != result.fileName()) clearCache(*previous);
  // Given content counts as fresh from here on, just like a download.
  if (content) fetch = true;
  // Only the file's content is new while the record is equal, so the configuration text needs no
  // change and reloading this one set is enough.
  if (fetch && before && result == *before) {
    co_await reloadIfReferenced(result);
    co_return result;
  }
  // After a rename the profile may still name the old label, so both are looked for.
  QSet<QString> labels{result.label};
  if (previous) labels.insert(previous->label);
  co_await applyIfReferenced(ProviderKind::rule, labels, fetch);
  co_return result;
}

void ClashProvidersAction::delProvider(const ClashProvider& provider) {
  env().clashProviders->del(provider.id);
  clearCache(provider);
}

void ClashProvidersAction::order(int from, int to) {
  if (ClashProviders* copy = env().clashProviders) copy->order(from, to);
}

// Answers true when the download left the record as it was; nothing is stored or applied then,
// even though the file may hold new content. False means the changed record went to the store and
// an apply was asked for if the current profile uses it.
QCoro::Task<bool> ClashProvidersAction::syncRemote(ClashProvider provider) {
  const ClashProvider result = co_await compile(provider, true);
  if (result == provider) co_return true;
  co_await store(result);
  const QSet<QString> labels{result.label};
  co_await applyIfReferenced(ProviderKind::rule, labels, true);
  co_return false;
}

// Finds the stored remote set behind a provider the core reports. The core sees a downloaded set
// as a plain file, hence "File" here together with isRemote; the paths must match exactly.
std::optional<ClashProvider> ClashProvidersAction::remoteProviderOf(const ExternalProvider& external) const {
  if (external.type != QStringLiteral("Rule") || external.vehicleType != QStringLiteral("File") || !external.path)
    return std::nullopt;
  for (const ClashProvider& p : env().clashProviders->value())
    if (p.isRemote() && p.corePath() == *external.path) return p;
  return std::nullopt;
}

// Runs the test for the current profile only if it is a custom one; no current profile, or another
// type, counts as not using anything.
QCoro::Task<bool> ClashProvidersAction::currentUses(std::function<QCoro::Task<bool>(qint64)> test) {
  const std::optional<qint64> id = container().read(currentProfileIdProvider);
  if (!id) co_return false;
  const std::optional<Profile> current = getProfile(env().profiles->value(), id);
  if (!current || current->type != ProfileType::custom) co_return false;
  const bool uses = co_await test(*id);
  co_return uses;
}

QCoro::Task<bool> ClashProvidersAction::isReferenced(qint64 profileId, ProviderKind kind, QSet<QString> labels) {
  ProfilesEnvironment& e = env();
  if (kind == ProviderKind::proxy) {
    const QList<ProxyGroup> groups =
        co_await e.database->run([profileId](SqliteConnection& c) { return ProxyGroupsDao::query(c, profileId); });
    for (const ProxyGroup& g : groups)
      if (g.use)
        for (const QString& use : *g.use)
          if (labels.contains(use)) co_return true;
    co_return false;
  }
  // The overrides are in memory, so they are tried before the rules, which need a query.
  if (const std::optional<Profile> profile = getProfile(e.profiles->value(), profileId))
    for (const QString& name : ProfileOverridesReferences::ruleSets(profile->overrides))
      if (labels.contains(name)) co_return true;
  const QList<Rule> rules =
      co_await e.database->run([profileId](SqliteConnection& c) { return RulesDao::queryProfileRules(c, profileId); });
  for (const Rule& rule : rules)
    for (const QString& name : RuleReferences::ruleSets(rule))
      if (labels.contains(name)) co_return true;
  co_return false;
}

QCoro::Task<void> ClashProvidersAction::applyIfReferenced(ProviderKind kind, QSet<QString> labels, bool force) {
  auto test = [this, kind, labels](qint64 id) { return isReferenced(id, kind, labels); };
  const bool uses = co_await currentUses(test);
  if (uses && env().setup) env().setup->applyProfileDebounce(force);
}

QCoro::Task<void> ClashProvidersAction::applyIfProxiesNamed(QSet<QString> names) {
  Database* database = env().database;
  auto test = [database, names](qint64 id) -> QCoro::Task<bool> {
    // The inner lambda captures nothing and takes its values as parameters, which a coroutine
    // copies into its own frame; captures would live in the lambda object and could be gone when
    // the coroutine resumes.
    return [](Database* database, QSet<QString> names, qint64 id) -> QCoro::Task<bool> {
      const QList<ProxyGroup> groups =
          co_await database->run([id](SqliteConnection& c) { return ProxyGroupsDao::query(c, id); });
      for (const ProxyGroup& g : groups)
        if (g.proxies)
          for (const QString& member : *g.proxies)
            if (names.contains(member)) co_return true;
      co_return false;
    }(database, names, id);
  };
  const bool uses = co_await currentUses(test);
  if (uses && env().setup) env().setup->applyProfileDebounce(false);
}

// Asks the core to reload this one set, and falls back to a forced apply of the whole profile when
// that fails.
QCoro::Task<void> ClashProvidersAction::reloadIfReferenced(ClashProvider provider) {
  const QString label = provider.label;
  auto test = [this, label](qint64 id) { return isReferenced(id, ProviderKind::rule, {label}); };
  const bool uses = co_await currentUses(test);
  if (!uses) co_return;
  std::shared_ptr<ProfileCore> core = env().core;
  std::exception_ptr failure;
  try {
    co_await core->updateExternalProvider(label);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // An unanswered call is logged more quietly than a refusal, but both lead to the apply below.
  commonPrint().log(QStringLiteral("reload ") + label + QStringLiteral(" failed: ") + compactError(failure),
                    isUnansweredCoreError(failure) ? LogLevel::debug : LogLevel::warning);
  if (env().setup) env().setup->applyProfileDebounce(true);
}

QCoro::Task<QList<Profile>> ClashProvidersAction::profilesUsing(ClashProvider provider) {
  QList<Profile> users = co_await profilesReferencing(ProviderKind::rule, provider.label);
  co_return users;
}

// Looks through all profiles, not just the current one. The query covers what the tables hold;
// overrides are part of the profile record and are checked separately, for rule sets of custom
// profiles.
QCoro::Task<QList<Profile>> ClashProvidersAction::profilesReferencing(ProviderKind kind, QString label) {
  ProfilesEnvironment& e = env();
  // Named: GCC 12 destroys a capturing temporary inside co_await twice.
  auto readIds = [kind, label](SqliteConnection& c) {
    return kind == ProviderKind::rule ? RulesDao::profileIdsUsingRuleProvider(c, label)
                                      : ProxyGroupsDao::profileIdsUsing(c, label);
  };
  QCoro::Task<QSet<qint64>> reading = e.database->run(std::move(readIds));
  const QSet<qint64> ids = co_await std::move(reading);
  QList<Profile> out;
  // Walking the copy gives the result its order and drops ids that have no profile there.
  for (const Profile& p : e.profiles->value()) {
    bool uses = ids.contains(p.id);
    if (!uses && kind == ProviderKind::rule && p.type == ProfileType::custom)
      uses = ProfileOverridesReferences::ruleSets(p.overrides).contains(label);
    if (uses) out << p;
  }
  co_return out;
}

}  // namespace ov
