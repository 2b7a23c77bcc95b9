#pragma once

#include <QString>

#include <vector>

#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace ov {

// A card's header row, as high as the density's header: the glyph (18), the title (cut with an
// ellipsis, the mobile title style in the narrow column) and the views that follow it; trailing
// actions and the chevron share the row through a capped row (at most half of it).
class DashboardCardHeader final : public tk::StatelessWidget {
 public:
  DashboardCardHeader(Glyph glyph, QString title, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), glyph(std::move(glyph)), title(std::move(title)) {}
  Glyph glyph;
  QString title;
  std::vector<tk::WidgetRef> afterTitle;
  std::vector<tk::WidgetRef> actions;
  bool chevron = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A card of a header, a gap of 12 and `body`, as tall as it needs, labelled `label` for
// assistive technology.
tk::WidgetRef dashboardTitledCard(const Glyph& glyph, const QString& title, tk::WidgetRef body, const QString& label);

}  // namespace ov
