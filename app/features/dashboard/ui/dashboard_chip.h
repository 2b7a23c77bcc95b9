#pragma once

#include <QString>

#include "toolkit/widgets/component.h"

namespace ov {

enum class DashboardChipTone { idle, ok, warn };

// A status pill: 28 high with 12 of side padding when large, 24 and 10 otherwise; the tone picks
// its fill and content colours; a dot of 6 may precede the label.
class DashboardChip final : public tk::StatelessWidget {
 public:
  DashboardChip(QString label, DashboardChipTone tone = DashboardChipTone::idle, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), label(std::move(label)), tone(tone) {}
  QString label;
  DashboardChipTone tone;
  bool dot = false;
  bool large = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
