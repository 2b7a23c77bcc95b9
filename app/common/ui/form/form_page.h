#pragma once

// The page that frames a form: the app's scaffold with the save action (a check mark, showing
// progress while loading), further actions, the error banner above the sections, and the
// sections in a scrolling list.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/tavik_ui/icons/icon_button_data.h"
#include "toolkit/widgets/component.h"

namespace ov {

class FormPage final : public tk::StatelessWidget {
 public:
  FormPage(QString title, std::vector<tk::WidgetRef> children, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), title(std::move(title)), children(std::move(children)) {}
  QString title;
  std::vector<tk::WidgetRef> children;  // the form's sections, in order; the first marked `atTop`
  std::function<void()> onSave;
  std::optional<QString> saveLabel;  // none: "Save"
  std::vector<tavik::IconButtonData> actions;
  std::optional<QString> error;  // the banner's text; none shows nothing
  bool isLoading = false;        // the save button shows progress and ignores presses
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The save button, the scaffold's confirmation.
  tavik::IconButtonData saveButton(tk::BuildContext& context) const;
};

}  // namespace ov
