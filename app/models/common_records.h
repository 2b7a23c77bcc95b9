#pragma once

// Small records that several parts of the app pass around.

#include <QString>
#include <functional>
#include <optional>

#include "app/common/record.h"

namespace ov {

// One failure line of a batch update (profiles, providers): the item's name and the
// user-facing error.
struct UpdatingMessage {
  QString label;
  QString message;

  OV_RECORD(UpdatingMessage, field("label", &UpdatingMessage::label),
            field("message", &UpdatingMessage::message))
};

// An installed application. The desktop has no package list, so none is ever made; the type
// exists for the always-empty package list of the app state.
struct Package {
  OV_RECORD(Package)
};

// The one editable field of a list-entry dialog.
struct Field {
  using Validator = std::function<std::optional<QString>(const std::optional<QString>&)>;

  QString label;        // the localized word for value
  QString value;        // empty for a new entry
  Validator validator;  // the error message for an input, or none when it is valid

  std::optional<QString> validate(const std::optional<QString>& input) const {
    return validator ? validator(input) : std::nullopt;
  }
};

}  // namespace ov
