#pragma once
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/navigation/overlay.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/media_query.h"

#include <QRegularExpression>
#include <QString>
#include <functional>
#include <limits>
#include <optional>

namespace tavik {

enum class ThemeMode { system, light, dark };

// The dark theme when the mode asks for it (or follows a dark platform) and there is one;
// the light theme in every other case.
ThemeDataRef chooseTheme(ThemeMode mode, tk::Brightness platform, const ThemeDataRef& light, const ThemeDataRef& dark);

// The one factor every text below the root is scaled by: the user's, else the platform's,
// clamped to [minFactor, maxFactor].
double clampedTextScale(std::optional<double> user, double platform, double minFactor, double maxFactor);

// The glass quality a theme setting names; none switches glass off.
std::optional<LiquidGlassQuality> glassQualityOf(LiquidGlassMode mode);

struct EmojiFontSpec {
  QString fontFamily;
  std::shared_ptr<const QRegularExpression> pattern;
};

// The root view of every interface the program shows: the chosen theme with its cross-fade,
// one clamped text scale with its measurer, the glass scope and host, the emoji font, and the
// routed content (a navigator whose pages are card routes) in an overlay of its own, wrapped by
// `builder`.
class TavikApp final : public tk::StatefulWidget {
 public:
  using RouteFactory = std::function<tk::RouteRef(const QString& name)>;
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, tk::WidgetRef child)>;

  TavikApp(ThemeDataRef theme, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), theme(std::move(theme)) {}

  tk::GlobalKeyRef navigatorKey;
  // The first screen, as a card page; without it the first route is onGenerateRoute("/").
  tk::WidgetRef home;
  RouteFactory onGenerateRoute;
  // Wraps the routed content (the app's manager stack).
  Builder builder;
  // The application title, published to everything below the root (`ApplicationTitle`); the
  // program's window takes it from there.
  QString title;
  ThemeDataRef theme;
  ThemeDataRef darkTheme;
  ThemeMode themeMode = ThemeMode::system;
  std::optional<double> textScaleFactor;  // the user's fixed scale; none follows the platform
  double minTextScaleFactor = 0;
  double maxTextScaleFactor = std::numeric_limits<double>::infinity();
  // Glass everywhere below the root at this quality; none: glass off (the scope then reports
  // standard quality).
  std::optional<LiquidGlassQuality> glassQuality;
  std::optional<EmojiFontSpec> emojiFont;
  // Handed to the banner host: the app passes false in its mobile layout, and its overlay's top
  // offset.
  bool desktopBanners = true;
  double bannerTopOffset = 0;

  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr tk::Duration kThemeFade = tk::Duration(200'000);
};

class _TavikAppState final : public tk::State<TavikApp> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  tk::WidgetRef _navigator() const;
  tk::OverlayEntryRef _routed;
  tk::GlobalKeyRef _navigatorKey;
};

// The title of the nearest application root; dependants hear only of a changed title.
class ApplicationTitle final : public tk::InheritedWidget {
 public:
  ApplicationTitle(QString title, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), title(std::move(title)) {}
  QString title;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const ApplicationTitle&>(old).title != title;
  }
  // The nearest root's title (the caller rebuilds when it changes); none without a root.
  static std::optional<QString> of(tk::BuildContext& context) {
    const auto* scope = context.dependOnInheritedWidgetOfExactType<ApplicationTitle>();
    return scope ? std::optional<QString>(scope->title) : std::nullopt;
  }
};

// The platform's own text scale factor, before the user's choice and the clamp replace it in the
// media data; dependants hear only of a changed factor.
class PlatformTextScale final : public tk::InheritedWidget {
 public:
  PlatformTextScale(double factor, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), factor(factor) {}
  double factor;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const PlatformTextScale&>(old).factor != factor;
  }
};

// Scales every text below it by one clamped factor and publishes the measurer of that factor
// and the platform's factor; rebuilt when the platform's factor changes.
class TextScaleStage final : public tk::StatelessWidget {
 public:
  TextScaleStage(std::optional<double> factor, double minFactor, double maxFactor, tk::WidgetRef child)
      : factor(factor), minFactor(minFactor), maxFactor(maxFactor), child(std::move(child)) {}
  std::optional<double> factor;
  double minFactor, maxFactor;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
