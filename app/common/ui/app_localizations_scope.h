#pragma once

// The app's messages in the view tree: the toolkit's localization scope at the app's locale,
// with the loaders the application root registers. Views read their table through
// `AppLocalizations::of(context)`; code without a view keeps using `currentAppLocalizations`.

#include <QList>

#include <functional>
#include <optional>

#include "app/l10n/locale.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/state/container.h"
#include "toolkit/widgets/localizations.h"

namespace ov {

using AppLocalizationsScope = tk::Localizations<Locale>;

// The loaders in the order the application root registers them: the app's table (its load
// makes the locale current), then the kit's words (a `tavik::UiLocalizationsRef` over the same
// language's table, which the root hands to the kit's own scope). Both accept the seven table
// languages, load at once and never ask to reload.
const AppLocalizationsScope::Delegates& appLocalizationsDelegates();

// The platform's preferred locales, most preferred first.
QList<Locale> platformPreferredLocales();

// The locale the views show: the stored one when there is one, else the platform's preferred
// locales, resolved against the supported locales (an unsupported choice falls back to a
// supported one, English when nothing is near).
Locale resolveAppLocale(const std::optional<Locale>& stored, const QList<Locale>& platformPreferred);

// The application root's localization scope: at the locale of the app's language setting
// (`AppSettingProps.locale`), rebuilt when the setting changes; below it the kit's words
// (`tavik::UiLocalizations::of`) in the same language. `platformPreferred` gives the
// platform's locales (replaceable for tests). Without a state container, the platform's locale.
class AppLocalizationsRoot final : public tk::StatefulWidget {
 public:
  explicit AppLocalizationsRoot(tk::WidgetRef child,
                                std::function<QList<Locale>()> platformPreferred = platformPreferredLocales)
      : child(std::move(child)), platformPreferred(std::move(platformPreferred)) {}
  tk::WidgetRef child;
  std::function<QList<Locale>()> platformPreferred;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class AppLocalizationsRootState final : public tk::State<AppLocalizationsRoot> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  StateWatches _watches{this};
};

}  // namespace ov
