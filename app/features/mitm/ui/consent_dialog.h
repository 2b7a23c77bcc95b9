#pragma once

// The consent dialog of a MITM module that runs scripts or changes what the user set: what it
// would do, then "Turn on" or "Cancel". The answer is recorded on the stored module.

#include <QCoro/QCoroTask>

#include "app/features/mitm/mitm_consent.h"
#include "app/models/mitm_module.h"
#include "app/providers/state/container.h"
#include "toolkit/painting/inline_span.h"

namespace ov {

// Shows the dialog when the module needs an answer and records it; a module that needs none is
// turned on without a dialog. False only when the dialog was dismissed without an answer.
QCoro::Task<bool> answerMitmModule(ProviderContainer& container, MitmModule module);

// After a save: asks only when the module is off, unanswered and runs scripts or asks for consent.
QCoro::Task<void> offerMitmModule(ProviderContainer& container, MitmModule module);

// The dialog's text: the certificate warning in semi-bold and two line breaks, then the body.
tk::TextSpan mitmConsentText(const MitmConsentQuestion& question);

}  // namespace ov
