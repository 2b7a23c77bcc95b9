#pragma once
#include "toolkit/widgets/component.h"

#include <QString>
#include <functional>
#include <vector>

namespace tavik {

struct NavigationDestination {
  tk::WidgetRef icon;
  QString label;
};

// The bottom navigation bar of the mobile layout: equally wide destinations, each an icon above
// a one-line label, with a pill behind the selected icon that grows and fades in.
class NavigationBar final : public tk::StatelessWidget {
 public:
  NavigationBar(std::vector<NavigationDestination> destinations, int selectedIndex, std::function<void(int)> onDestinationSelected,
                tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), destinations(std::move(destinations)), selectedIndex(selectedIndex),
        onDestinationSelected(std::move(onDestinationSelected)) {}
  std::vector<NavigationDestination> destinations;
  int selectedIndex;  // outside the list: none selected
  std::function<void(int)> onDestinationSelected;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kHeight = 80;
  static constexpr tk::Duration kPillDuration = tk::Duration(500'000);
};

class _Destination final : public tk::StatelessWidget {
 public:
  _Destination(NavigationDestination destination, bool selected, std::function<void()> onPressed)
      : destination(std::move(destination)), selected(selected), onPressed(std::move(onPressed)) {}
  NavigationDestination destination;
  bool selected;
  std::function<void()> onPressed;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
