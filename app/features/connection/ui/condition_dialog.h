#pragma once

// The dialog that adds a field condition to a list's filter or edits one of its chips: a field,
// an operator and a value, the values that occur among the offered records, and how many records
// the condition would leave. Needs: the list's controller (ConditionFilterAccess::of) and,
// when editing, the chip's source.

#include <memory>
#include <optional>

#include "app/features/connection/ui/condition_blocks.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Opens the dialog through the dialogs service on `context`; completes when it closes.
void showConditionDialog(tk::BuildContext& context, std::shared_ptr<ConditionFilterAccess> access,
                         std::optional<ConditionFilterAccess::Source> editing = std::nullopt);

class ConditionDialog final : public tk::StatefulWidget {
 public:
  ConditionDialog(std::shared_ptr<ConditionFilterAccess> access, std::optional<ConditionFilterAccess::Source> editing,
                  tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), access(std::move(access)), editing(std::move(editing)) {}
  std::shared_ptr<ConditionFilterAccess> access;
  std::optional<ConditionFilterAccess::Source> editing;
  std::unique_ptr<tk::StateBase> createState() const override;
  // A grid of more than four choices lays them out three a row, otherwise two.
  static int choicesPerRow(int count) { return count > 4 ? 3 : 2; }
};

}  // namespace ov
