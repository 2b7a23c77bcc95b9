#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/widgets/component.h"

#include <memory>

namespace tavik {

// The kit's keyboard-focus stroke: 2 pixels of primary, inside the shape's edge, or with
// `standsOff` centred 2 pixels outside it (covering 1 to 3 pixels clear of the edge).
tk::BorderSide focusRingSide(const ColorScheme& scheme, bool standsOff = false);

// Outlines `shape` with the focus ring over its child while focus lies anywhere below it. Its
// focus node takes no focus, is skipped by traversal and only observes.
class FocusRing final : public tk::StatefulWidget {
 public:
  FocusRing(std::shared_ptr<const tk::RoundedSuperellipseBorder> shape, bool standsOff, tk::WidgetRef child,
            tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), shape(std::move(shape)), standsOff(standsOff), child(std::move(child)) {}
  std::shared_ptr<const tk::RoundedSuperellipseBorder> shape;
  bool standsOff;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FocusRingState final : public tk::State<FocusRing> {
 public:
  bool focused = false;
  // Stores a changed value and rebuilds; an equal report does nothing.
  void handleFocusChange(bool focused);
  tk::WidgetRef build(tk::BuildContext& context) override;
  int builds = 0;  // counted for the tests of redundant reports
};

}  // namespace tavik
