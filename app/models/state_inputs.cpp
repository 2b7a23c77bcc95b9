#include "app/models/state_inputs.h"

namespace ov {

QString SetupState::toText() const { return recordTextWith(*this); }

QString MigrationData::toText() const { return recordTextWith(*this); }

}  // namespace ov
