#pragma once
// Marks that show an item is selected: a bare check for the end of a list row and a round badge
// with a glyph for cards and tiles. Neither takes input; the row or card around them does.

#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace tavik {

// The check both marks use; not mirrored in right-to-left text.
const ov::Glyph& selectionCheckGlyph();

// The check at 24, filled, in primary.
class SelectionCheck final : public tk::StatelessWidget {
 public:
  SelectionCheck() = default;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A `size` disc in primary with the glyph 6 smaller in onPrimary; the subtle one is a pale disc
// (primary at 0.14) with the glyph in primary so it stays legible.
class SelectionBadge final : public tk::StatelessWidget {
 public:
  SelectionBadge(double size, ov::Glyph glyph, bool subtle = false) : size(size), glyph(std::move(glyph)), subtle(subtle) {}
  double size;
  ov::Glyph glyph;
  bool subtle;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // The standard selected badge: 22 with the check, solid.
  static std::shared_ptr<SelectionBadge> standard();
};

}  // namespace tavik
