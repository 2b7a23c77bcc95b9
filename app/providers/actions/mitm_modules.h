#pragma once

// Reading a MITM module's text off the UI thread.

#include <QCoro/QCoroTask>

#include "app/models/mitm_modules/content.h"
#include "app/models/state_inputs.h"

namespace ov {

// The module's content read on a background worker with its arguments and stored resources.
// A text the reader refuses fails the task with its MessageException.
QCoro::Task<MitmModuleContent> parseMitmModuleInBackground(MitmModuleSource source);

}  // namespace ov
