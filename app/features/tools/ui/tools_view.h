#pragma once

// The tools destination: the navigation items moved onto it, then "Settings" (language, theme,
// hot keys, backup, advanced configuration, general) and "Other" (disclaimer, the developer page
// while developer mode is on, about). Each row opens its page; the language is the only setting
// held here. The list keeps its offset in the page storage under "tools".

#include "app/common/ui/state_scope.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ToolsView final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ToolViewState final : public tk::State<ToolsView> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const tk::ScrollControllerRef& controller() const { return _controller; }

 private:
  tk::ScrollControllerRef _controller;  // made once, in the enclosing sheet's kind when there is one
  StateWatches _watches{this};
};

// The navigation items moved onto the page, one row each opening the item's page (full size when
// the item is offered as `moreFull`); nothing at all, not even a gap, while there are none.
class ToolsNavigationSection final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The fixed rows, each reading what it shows from the context.
#define OV_TOOLS_ROW(Name)                                         \
  class Name final : public tk::StatelessWidget {                  \
   public:                                                         \
    tk::WidgetRef build(tk::BuildContext& context) const override; \
  };
OV_TOOLS_ROW(_LocaleItem)
OV_TOOLS_ROW(_ThemeItem)
OV_TOOLS_ROW(_HotkeyItem)
OV_TOOLS_ROW(_BackupItem)
OV_TOOLS_ROW(_AdvancedConfigItem)
OV_TOOLS_ROW(_GeneralItem)
OV_TOOLS_ROW(_DisclaimerItem)
OV_TOOLS_ROW(_DeveloperItem)
OV_TOOLS_ROW(_InfoItem)
#undef OV_TOOLS_ROW

}  // namespace ov
