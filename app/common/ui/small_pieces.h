#pragma once

// Small shared values of the screens: the colour of a measured delay, the code font, the card
// spacing of a view mode, the platform's text scale, the scope that tells editor pages which
// profile they edit, the app's view scope and a pan that wins its pointer at once.

#include "app/enum/navigation.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/gestures/drag.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

#include <QColor>

#include <optional>

namespace ov {

namespace DelayColorScheme {
// Negative (failed or timed out): the error colour; below 600 ms success; else warning.
QColor delayColor(const tavik::ColorScheme& scheme, int delayMs);
}  // namespace DelayColorScheme

namespace FontFamilyTextStyle {
// The code font's family as styles name it; the program ships it (`loadBundledFonts`).
inline constexpr char kJetBrainsMono[] = "JetBrainsMono";
// The same style in the code font.
tk::TextStyle toJetBrainsMono(tk::TextStyle style);
}  // namespace FontFamilyTextStyle

// 8 in the mobile mode, 12 in the laptop mode, 16 in the desktop mode, scaled for the view.
double cardSpacingOf(tk::BuildContext& context, ViewMode mode);

// The platform's text scale factor, not the one the app's setting chose; the caller rebuilds when
// it changes. Outside the app root: the media data's factor.
double systemTextScaleOf(tk::BuildContext& context);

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

// The kit's view scope for the app: the view size and the mobile flag of the app state (rebuilt
// also when the app's version counter moves), no window controls, around the media adapter.
class AppViewScope final : public tk::StatefulWidget {
 public:
  explicit AppViewScope(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Republishes the media data with a top padding of 20 where the system's takes more than 30 %
// of the view's height (a window edge reported as a huge inset).
class _AppMediaQuery final : public tk::StatelessWidget {
 public:
  explicit _AppMediaQuery(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A pan that declares itself the winner as soon as it takes a pointer, so a drag that begins on
// it never loses to a scroll or a tap around it (the colour palette's handle).
class _ImmediatePanGestureRecognizer final : public tk::DragGestureRecognizer {
 public:
  _ImmediatePanGestureRecognizer() : tk::DragGestureRecognizer(tk::DragAxis::free) {}

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override;
};

}  // namespace ov
