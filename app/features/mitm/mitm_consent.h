#pragma once

// What the consent question of a MITM module says, decided from the stored record and its read
// content: whether a question is needed at all, its title, the certificate warning shown in
// semi-bold, and the paragraphs of what the module would do.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/ordered_map.h"
#include "app/l10n/l10n.h"
#include "app/models/mitm_module.h"
#include "app/models/mitm_modules/content.h"
#include "app/models/profile_overrides.h"
#include "app/providers/state/container.h"

namespace ov {

// The label of one network change in the question; four are the same in every language.
QString mitmNetworkChangeTitle(const AppLocalizations& l10n, const MitmNetworkChange& change);
// Its value: a named entry as "name → values", else what the edit adds or replaces with.
QString mitmNetworkChangeValue(const AppLocalizations& l10n, const MitmNetworkChange& change);

struct MitmConsentQuestion {
  // What is recorded with the answer: the content asks for consent, or could not be read.
  bool asks = false;
  // False for a module without scripts that asks nothing: it is turned on without a dialog.
  bool needed = false;
  QString title;
  QString warning;  // the skipped certificate checks; empty when none
  QString body;     // paragraphs joined by an empty line
};

// `content` none: the module's file could not be read or parsed. `hosts` is the app-wide hosts
// map and `overrides` the current profile's, against which a change is marked as going over
// the user's setting.
MitmConsentQuestion mitmConsentQuestion(const AppLocalizations& l10n, const MitmModule& module,
                                        const std::optional<MitmModuleContent>& content,
                                        const OrderedMap<QString, QString>& hosts, const ProfileOverrides& overrides);

// How the program answers a module: the view layer installs the consent dialog. Until then a
// module is left unanswered, as if the question had been dismissed (false).
using MitmModuleAnswer = std::function<QCoro::Task<bool>(ProviderContainer&, const MitmModule&)>;
extern const Provider<MitmModuleAnswer> mitmModuleAnswerProvider;

}  // namespace ov
