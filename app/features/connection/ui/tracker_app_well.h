#pragma once

// The square at the start of a connection's row and header: the icon of the program that
// opened it, or, for a program without one, an inset well with the first character of its
// process name (else of its title). Asked for, an open connection carries a live dot in the
// success colour at the bottom end corner, named "Active" for assistive technologies.
// Needs: the connection, the well's size in logical pixels; the icon source through the
// global container (none: the letter well).

#include "app/models/common/tracker_info.h"
#include "toolkit/widgets/component.h"

#include <QString>

namespace ov {

// The letter of the letter well: the first user-perceived character of the process name, else
// of the title, upper-cased; empty when both are empty.
QString trackerWellLetter(const TrackerInfo& info);

class TrackerAppWell final : public tk::StatelessWidget {
 public:
  TrackerAppWell(TrackerInfo info, double size, bool showsLiveDot = false, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)), size(size), showsLiveDot(showsLiveDot) {}
  TrackerInfo info;
  double size;
  bool showsLiveDot;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The live dot's diameter: 6 on a well under 24, else 10.
  static double liveDotSize(double wellSize) { return wellSize < 24 ? 6 : 10; }

 private:
  tk::WidgetRef _buildWell(tk::BuildContext& context, tk::WidgetRef icon) const;
};

}  // namespace ov
