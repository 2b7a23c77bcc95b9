#pragma once
#include "toolkit/widgets/inherited.h"

#include <cmath>

namespace tk {

// Maps a font size to its displayed size (the user's text scale).
struct TextScaler {
  double factor = 1.0;
  static TextScaler linear(double f) { return {f}; }
  static TextScaler noScaling() { return {1.0}; }
  double scale(double fontSize) const { return fontSize * factor; }
  TextScaler clamp(double minFactor, double maxFactor) const { return {std::clamp(factor, minFactor, maxFactor)}; }
  bool operator==(const TextScaler&) const = default;
};

enum class NavigationMode { traditional, directional };
enum class Brightness { light, dark };

struct GestureSettings {
  std::optional<double> touchSlop;  // logical pixels; the gestures module uses 18 when unknown
  bool operator==(const GestureSettings&) const = default;
};

// What the window and the platform say about the place the app is shown in.
struct MediaQueryData {
  QSizeF size;
  double devicePixelRatio = 1.0;
  TextScaler textScaler;
  Brightness platformBrightness = Brightness::light;
  EdgeInsets padding;          // parts obscured by system UI
  EdgeInsets viewInsets;       // parts covered by e.g. an on-screen keyboard
  EdgeInsets viewPadding;      // padding, unaffected by insets
  bool alwaysUse24HourFormat = false;
  bool accessibleNavigation = false;
  bool highContrast = false;
  bool disableAnimations = false;
  bool boldText = false;
  NavigationMode navigationMode = NavigationMode::traditional;
  GestureSettings gestureSettings;
  double refreshRate = 60.0;
  bool operator==(const MediaQueryData&) const = default;
};

// Aspects a dependant can limit itself to, so unrelated changes do not rebuild it.
enum class MediaQueryAspect {
  size, devicePixelRatio, textScaler, platformBrightness, padding, viewInsets, viewPadding,
  alwaysUse24HourFormat, accessibleNavigation, highContrast, disableAnimations, boldText,
  navigationMode, gestureSettings, refreshRate,
};

class MediaQuery final : public InheritedWidget {
 public:
  MediaQuery(MediaQueryData data, WidgetRef child, KeyRef key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), data(std::move(data)) {}
  MediaQueryData data;

  bool updateShouldNotify(const InheritedWidget& old) const override;
  bool updateShouldNotifyDependent(const InheritedWidget& old, const std::vector<QVariant>& aspects) const override;

  // Whole-data lookups (rebuild on any change).
  static const MediaQueryData* maybeOf(BuildContext& context);
  static MediaQueryData of(BuildContext& context);
  // Aspect lookups (rebuild only when that value changes); defaults without a MediaQuery.
  static QSizeF sizeOf(BuildContext& c);
  static double devicePixelRatioOf(BuildContext& c);
  static TextScaler textScalerOf(BuildContext& c);
  static Brightness platformBrightnessOf(BuildContext& c);
  static EdgeInsets paddingOf(BuildContext& c);
  static EdgeInsets viewInsetsOf(BuildContext& c);
  static EdgeInsets viewPaddingOf(BuildContext& c);
  static bool disableAnimationsOf(BuildContext& c);
  static bool boldTextOf(BuildContext& c);
  static NavigationMode navigationModeOf(BuildContext& c);
  static GestureSettings gestureSettingsOf(BuildContext& c);
  static double refreshRateOf(BuildContext& c);
  static bool highContrastOf(BuildContext& c);
  static bool accessibleNavigationOf(BuildContext& c);
  static bool alwaysUse24HourFormatOf(BuildContext& c);

  // A subtree with a different text scaler (the rest of the data inherited).
  static WidgetRef withTextScaler(BuildContext& context, TextScaler scaler, WidgetRef child);
};

}  // namespace tk
