/*
 * Answers lookups of window and platform data for a build context and decides which dependants
 * rebuild when that data is replaced. The per-value getters share one helper that registers the
 * caller for a single aspect and hands back the whole data by reference, from which the getter
 * copies its one field. maybeOf and of register without an aspect. When a new MediaQuery takes the
 * place of an old one, the two update methods compare old and new data, either as a whole or
 * aspect by aspect. With no MediaQuery above, maybeOf returns null and the other lookups read one
 * shared set of defaults.
 */
#include "toolkit/widgets/media_query.h"

#include "toolkit/widgets/media_query_aspects.h"

namespace tk {

namespace {
// A function-local static, so the reference handed out stays valid after the call and every
// fallback shares the same instance.
const MediaQueryData& defaults() {
  static MediaQueryData d;
  return d;
}
// The aspect travels as an int inside a QVariant, and updateShouldNotifyDependent turns it back
// with toInt, so both ends must keep that encoding. The result refers into the widget found, which
// is why the getters below return their field by value.
const MediaQueryData& aspectOf(BuildContext& c, MediaQueryAspect a) {
  auto* w = c.dependOnInheritedWidgetOfExactType<MediaQuery>(QVariant(int(a)));
  return w ? w->data : defaults();
}
// Every enumerator needs its own case comparing just its own field. An aspect without one falls
// through to the final return and rebuilds its dependants whichever field changed.
bool differs(const MediaQueryData& x, const MediaQueryData& y, MediaQueryAspect a) {
  switch (a) {
    case MediaQueryAspect::size: return x.size != y.size;
    case MediaQueryAspect::devicePixelRatio: return x.devicePixelRatio != y.devicePixelRatio;
    case MediaQueryAspect::textScaler: return !(x.textScaler == y.textScaler);
    case MediaQueryAspect::platformBrightness: return x.platformBrightness != y.platformBrightness;
    case MediaQueryAspect::padding: return !(x.padding == y.padding);
    case MediaQueryAspect::viewInsets: return !(x.viewInsets == y.viewInsets);
    case MediaQueryAspect::viewPadding: return !(x.viewPadding == y.viewPadding);
    case MediaQueryAspect::alwaysUse24HourFormat: return x.alwaysUse24HourFormat != y.alwaysUse24HourFormat;
    case MediaQueryAspect::accessibleNavigation: return x.accessibleNavigation != y.accessibleNavigation;
    case MediaQueryAspect::highContrast: return x.highContrast != y.highContrast;
    case MediaQueryAspect::disableAnimations: return x.disableAnimations != y.disableAnimations;
    case MediaQueryAspect::boldText: return x.boldText != y.boldText;
    case MediaQueryAspect::navigationMode: return x.navigationMode != y.navigationMode;
    case MediaQueryAspect::gestureSettings: return !(x.gestureSettings == y.gestureSettings);
    case MediaQueryAspect::refreshRate: return x.refreshRate != y.refreshRate;
  }
  // Reached for a value that matches no case; reporting a difference costs a rebuild but never
  // leaves a dependant with stale data.
  return true;
}
}  // namespace

bool MediaQuery::updateShouldNotify(const InheritedWidget& old) const {
  // Compares all fields, so a rebuilt MediaQuery carrying equal data notifies nobody. The cast
  // relies on old being a MediaQuery too.
  return !(static_cast<const MediaQuery&>(old).data == data);
}

// True at the first registered aspect whose value changed. A dependant on size and padding gets
// false when only viewInsets differ, for instance as a keyboard opens; an empty list also gives
// false.
bool MediaQuery::updateShouldNotifyDependent(const InheritedWidget& old, const std::vector<QVariant>& aspects) const {
  const auto& o = static_cast<const MediaQuery&>(old).data;
  for (const auto& a : aspects)
    if (differs(data, o, MediaQueryAspect(a.toInt()))) return true;
  return false;
}

// Finds the element once and then registers each aspect on it, instead of searching again per
// aspect. An empty list registers nothing here, so the caller would read data without being told
// of changes through this call.
const MediaQueryData& mediaQueryAspectsOf(BuildContext& c, std::initializer_list<MediaQueryAspect> aspects) {
  const std::type_index type(typeid(MediaQuery));
  InheritedElement* media = c.getElementForInheritedType(type);
  if (!media) {
    // Still registered, so a MediaQuery that appears above later rebuilds the caller.
    for (MediaQueryAspect a : aspects) c.dependOnInheritedType(type, QVariant(int(a)));
    return defaults();
  }
  for (MediaQueryAspect a : aspects) c.dependOnInheritedElement(*media, QVariant(int(a)));
  // Refers into the widget the element holds now; copy whatever has to outlast that widget.
  return static_cast<const MediaQuery&>(media->widget()).data;
}

// The pointer leads into the found widget's own data, so it must not be kept beyond that widget.
const MediaQueryData* MediaQuery::maybeOf(BuildContext& c) {
  auto* w = c.dependOnInheritedWidgetOfExactType<MediaQuery>();
  return w ? &w->data : nullptr;
}
// Returns a copy, so callers may change it or keep it, as withTextScaler does.
MediaQueryData MediaQuery::of(BuildContext& c) {
  auto* d = maybeOf(c);
  return d ? *d : defaults();
}

QSizeF MediaQuery::sizeOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::size).size; }
double MediaQuery::devicePixelRatioOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::devicePixelRatio).devicePixelRatio; }
TextScaler MediaQuery::textScalerOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::textScaler).textScaler; }
Brightness MediaQuery::platformBrightnessOf(BuildContext& c) {
  return aspectOf(c, MediaQueryAspect::platformBrightness).platformBrightness;
}
EdgeInsets MediaQuery::paddingOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::padding).padding; }
EdgeInsets MediaQuery::viewInsetsOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::viewInsets).viewInsets; }
EdgeInsets MediaQuery::viewPaddingOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::viewPadding).viewPadding; }
bool MediaQuery::disableAnimationsOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::disableAnimations).disableAnimations; }
bool MediaQuery::boldTextOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::boldText).boldText; }
NavigationMode MediaQuery::navigationModeOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::navigationMode).navigationMode; }
GestureSettings MediaQuery::gestureSettingsOf(BuildContext& c) {
  return aspectOf(c, MediaQueryAspect::gestureSettings).gestureSettings;
}
double MediaQuery::refreshRateOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::refreshRate).refreshRate; }
bool MediaQuery::highContrastOf(BuildContext& c) { return aspectOf(c, MediaQueryAspect::highContrast).highContrast; }
bool MediaQuery::accessibleNavigationOf(BuildContext& c) {
  return aspectOf(c, MediaQueryAspect::accessibleNavigation).accessibleNavigation;
}
bool MediaQuery::alwaysUse24HourFormatOf(BuildContext& c) {
  return aspectOf(c, MediaQueryAspect::alwaysUse24HourFormat).alwaysUse24HourFormat;
}

// Reading through of ties the caller to the whole data, so a change to any inherited field
// rebuilds it and refreshes the copy made here. The scaler replaces the inherited one and is not
// multiplied with it: 1.2 above and 1.5 given yields 1.5.
WidgetRef MediaQuery::withTextScaler(BuildContext& context, TextScaler scaler, WidgetRef child) {
  MediaQueryData d = of(context);
  d.textScaler = scaler;
  return make<MediaQuery>(d, std::move(child));
}

}  // namespace tk
