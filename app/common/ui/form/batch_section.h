#pragma once

// The text area of a batch input (one entry per line) in a section of its own, with a preview
// of what will be added under it.

#include <functional>
#include <optional>

#include "app/common/form/named_url.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

class BatchSection final : public tk::StatelessWidget {
 public:
  BatchSection(BatchInput<QString> input, tk::TextEditingController* controller, std::optional<ParsedInput<QString>> parsed,
               std::function<void(const QString&)> onChanged, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), input(std::move(input)), controller(controller), parsed(std::move(parsed)),
        onChanged(std::move(onChanged)) {}
  BatchInput<QString> input;
  tk::TextEditingController* controller;  // the caller's
  std::optional<ParsedInput<QString>> parsed;
  std::function<void(const QString&)> onChanged;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
