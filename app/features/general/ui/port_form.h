#pragma once

// The form behind the general page's "Port" row: the mixed, HTTP, SOCKS, redirect and TProxy
// ports, checked against each other on every edit and stored in one write of the patch.

#include <array>
#include <memory>

#include "app/features/general/ports_validation.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The form's content, shown in the kit's form sheet. It reads the ports once, when it opens.
tk::WidgetRef portForm();

class _PortForm final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _PortFormState final : public tk::State<_PortForm> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  tk::TextEditingController& controllerOf(PortField field) { return *_controllers[static_cast<int>(field)]; }
  PortTexts texts() const;
  // With no issue: stores the five ports and closes.
  void handleUpdate();
  // Asks first; confirmed: stores the defaults and closes.
  void handleReset();

 private:
  std::array<std::unique_ptr<tk::TextEditingController>, kPortFieldCount> _controllers;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
