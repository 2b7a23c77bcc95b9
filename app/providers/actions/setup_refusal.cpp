/*
 * Turns a failure caught from the core into text a user can act on. The failure is rethrown to
 * learn its type, and a refusal's JSON details are read field by field, each of which may be
 * absent or of another type. A refused rule is traced from its index back to the text the user
 * wrote and the page where it is edited; other refusals keep the core's reason. A separate
 * function then wraps such a reason in the banner that says which profile keeps running.
 */
#include "app/providers/actions/setup_refusal.h"

#include <QStringList>

#include "app/common/json.h"
#include "app/core/core_method.h"

namespace ov {

namespace {

// A page as the user reaches it: its steps from the screen it starts on.
QString pageOf(const QStringList& steps) { return steps.join(QStringLiteral(" › ")); }

QString profileFilePage(const AppLocalizations& t) { return pageOf({t.edit(), t.profile()}); }

// A missing key and a value that is not a string both give an empty text, so malformed details
// never throw here.
QString textOf(const Json& details, const char* key) {
  const auto it = details.find(key);
  return it != details.end() && it->is_string() ? fromUtf8(it->get<std::string>()) : QString();
}

struct RulePlace {
  QString text;  // as the user wrote it, where the app holds it; else as the core read it
  QString page;
};

RulePlace placeOf(const Json& details, const SetupRuleOrigins& origins, RefusedRead read, const AppLocalizations& t) {
  const QString asRead = textOf(details, "rule");
  if (read == RefusedRead::profileFile) return {asRead, profileFilePage(t)};
  const bool custom = origins.profileType == ProfileType::custom;
  // Past the rules the app wrote, and in a sub-rules list: the profile's own configuration.
  const QString ownPage = custom          ? pageOf({t.edit(), t.rule()})
                          : origins.script ? pageOf({t.extend(), t.script()})
                                           : profileFilePage(t);
  const auto at = details.find("index");
  // An index in a named list does not count from the start of the main rules, so it can't be
  // looked up in `written`.
  if (details.contains("list") || at == details.end() || !at->is_number_integer() || at->get<qint64>() < 0)
    return {asRead, ownPage};
  const qint64 index = at->get<qint64>();
  // With 2 module rules and 3 written ones, index 1 is a module's, index 4 is written[2], and
  // index 5 falls through to the profile's own page.
  if (index < origins.moduleRules) return {asRead, t.setupPlaceMitmModule()};
  if (index - origins.moduleRules >= origins.written.size()) return {asRead, ownPage};
  const Rule& rule = origins.written[index - origins.moduleRules];
  if (custom) return {rule.rawValue(), ownPage};
  return {rule.rawValue(), rule.profileId ? pageOf({t.extend(), t.addedRules()}) : pageOf({t.advancedConfig(), t.addedRules()})};
}

}  // namespace

// `failure` must hold an exception, since rethrowing an empty pointer is undefined.
std::optional<QString> refusalInUserTerms(const std::exception_ptr& failure, const SetupRuleOrigins& origins,
                                          RefusedRead read, const AppLocalizations& t) {
  try {
    std::rethrow_exception(failure);
  } catch (const CoreMethodException& e) {
    if (e.code() != QStringLiteral("config_rejected")) return std::nullopt;
    const Json& details = e.details();
    if (!details.is_object()) return e.message();
    const QString reason = details.contains("reason") ? textOf(details, "reason") : e.message();
    if (details.contains("rule")) {
      const RulePlace place = placeOf(details, origins, read, t);
      // An unknown target is tested before `problem`, so it wins when the details carry both.
      if (details.contains("target")) return t.ruleNamesUnknownTarget(place.text, place.page, textOf(details, "target"));
      const QString problem = details.contains("problem") ? textOf(details, "problem") : reason;
      return t.ruleUnreadable(place.text, place.page, problem);
    }
    if (read == RefusedRead::profileFile) return t.profileFileUnusable(profileFilePage(t), reason);
    return reason;
  } catch (...) {
    return std::nullopt;
  }
}

// `running` is used for `other` alone; the remaining cases ignore it.
QString profileNotAppliedMessage(const QString& profile, StillRunning kept, const QString& running, const QString& reason,
                                 const AppLocalizations& t) {
  switch (kept) {
    case StillRunning::other: return t.profileNotApplied(profile, running, reason);
    case StillRunning::sameEarlier: return t.profileChangesNotApplied(profile, reason);
    case StillRunning::nothing: break;
  }
  return t.profileNotAppliedAlone(profile, reason);
}

}  // namespace ov
