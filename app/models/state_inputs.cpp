#include "app/models/state_inputs.h"

namespace ov {

QString SetupState::toText() const { return recordText(*this); }

QString MigrationData::toText() const { return recordText(*this); }

}  // namespace ov
