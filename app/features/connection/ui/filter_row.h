#pragma once

// A list's filter row under the page's segment bar: the status menu button (label, count,
// chevron; its popup chooses the status), "Add condition", and the condition block while
// anything filters past the status. Needs: the list's controller (ConditionFilterAccess::of);
// rebuilt when it notifies, the button also on every new count.

#include <memory>

#include "app/features/connection/ui/condition_blocks.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ConditionFilterRow final : public tk::StatefulWidget {
 public:
  explicit ConditionFilterRow(std::shared_ptr<ConditionFilterAccess> access, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), access(std::move(access)) {}
  std::shared_ptr<ConditionFilterAccess> access;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
