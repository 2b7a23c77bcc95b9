#pragma once

// The tabbed frame of a record's detail (a header above a segmented tab bar, the chosen tab's
// content below), the insets every tab list takes, and the clearance under an app bar.
// Needs: the tabs' labels and builders and a header view; nothing from the state.

#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "toolkit/widgets/component.h"

namespace ov {

// Left and right the list inset, top 20, bottom the system bottom inset plus the list inset.
tk::EdgeInsets detailTabPaddingOf(tk::BuildContext& context);

class DetailTabs final : public tk::StatefulWidget {
 public:
  using Tab = std::pair<QString, std::function<tk::WidgetRef(tk::BuildContext&)>>;
  DetailTabs(std::vector<Tab> tabs, tk::WidgetRef header, int initialIndex = 0, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), tabs(std::move(tabs)), header(std::move(header)), initialIndex(initialIndex) {}
  std::vector<Tab> tabs;
  tk::WidgetRef header;
  int initialIndex;
  std::unique_ptr<tk::StateBase> createState() const override;
  // Content is clipped this far below its top edge, where the tab lists' first rows start.
  static constexpr double kClearance = 20;
};

// Pads its child by the app bar's height, removes the window's top padding for it and announces
// no floating bar.
class AppBarClearance final : public tk::StatelessWidget {
 public:
  explicit AppBarClearance(tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
