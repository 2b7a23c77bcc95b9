#pragma once

// A one-line title with a tag chip and an expiry chip; the expiry chip shows only while the
// title keeps enough room.

#include "app/common/datetime.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace ov {

// Whether the expiry chip fits: the width left after the chips (`chips`, gaps included) and one
// more 8-pixel gap is at least the smaller of the title's width and half the available width.
bool expireChipFits(double available, double titleWidth, double chips);

class ExpireChip final : public tk::StatelessWidget {
 public:
  explicit ExpireChip(DateTime time) : time(time) {}
  DateTime time;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // Its date's width in the chip's style plus its 16 pixels of padding.
  static double widthOf(tk::BuildContext& context, const DateTime& time);
};

class ChipTitle final : public tk::StatelessWidget {
 public:
  explicit ChipTitle(QString title) : title(std::move(title)) {}
  QString title;
  std::optional<QString> tag;
  std::optional<DateTime> expire;
  std::optional<tk::TextStyle> style;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  bool _fitsExpire(tk::BuildContext& context, const DateTime& time, double available) const;
};

}  // namespace ov
