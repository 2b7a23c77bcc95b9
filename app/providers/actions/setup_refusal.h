#pragma once

// What the user reads when the core refuses a profile: the entry the user wrote (a rule as it
// stands in the profile, the added rules or the profile's file) and the page it is fixed on,
// never a line of the configuration the app wrote for the core. The core names a refused rule
// by its text and its index in the rules it read; the app knows in which order it laid them.

#include <QList>
#include <QString>

#include <exception>
#include <optional>

#include "app/l10n/l10n.h"
#include "app/models/profile.h"
#include "app/models/rule.h"

namespace ov {

// The rules the core reads, in its order: the MITM modules' rules; then the rules written in
// the app (a custom profile's own, or else the added rules: the profile's, then the global
// ones); then those of the profile's file, or of its script's answer when it has a script.
struct SetupRuleOrigins {
  ProfileType profileType = ProfileType::file;
  bool script = false;
  int moduleRules = 0;
  QList<Rule> written;
};

// Which of the core's reads refused: the setup of the whole configuration, or the reading of
// the profile's file on its own while the configuration was built (its rules alone).
enum class RefusedRead { setup, profileFile };

// The refusal in the user's terms; none when `failure` is not the core's refusal
// ("config_rejected"). Without details from the core, its message as it stands.
std::optional<QString> refusalInUserTerms(const std::exception_ptr& failure, const SetupRuleOrigins& origins,
                                          RefusedRead read, const AppLocalizations& t);

// Who keeps running after a profile was not applied.
enum class StillRunning { other, sameEarlier, nothing };

// The banner of a profile that was not applied, around the reason: `running` is the label of the
// profile that stays in use when it is another one.
QString profileNotAppliedMessage(const QString& profile, StillRunning kept, const QString& running, const QString& reason,
                                 const AppLocalizations& t);

}  // namespace ov
