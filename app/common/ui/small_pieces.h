#pragma once

// Small shared values of the screens: the colour of a measured delay, the card spacing of a view
// mode, and the scope that tells editor pages which profile they edit.

#include "app/enum/navigation.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/widgets/inherited.h"

#include <QColor>

#include <optional>

namespace ov {

namespace DelayColorScheme {
// Negative (failed or timed out): the error colour; below 600 ms success; else warning.
QColor delayColor(const tavik::ColorScheme& scheme, int delayMs);
}  // namespace DelayColorScheme

// 8 in the mobile mode, 12 in the laptop mode, 16 in the desktop mode, scaled for the view.
double cardSpacingOf(tk::BuildContext& context, ViewMode mode);

class ProfileIdProvider final : public tk::InheritedWidget {
 public:
  ProfileIdProvider(qint64 profileId, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), profileId(profileId) {}
  qint64 profileId;
  // Dependants hear only of a changed id.
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const ProfileIdProvider&>(old).profileId != profileId;
  }
  // The nearest scope's id (a dependency), none outside one.
  static std::optional<qint64> of(tk::BuildContext& context);
};

}  // namespace ov
