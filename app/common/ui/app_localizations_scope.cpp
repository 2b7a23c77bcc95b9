#include "app/common/ui/app_localizations_scope.h"

#include <QLocale>

#include "app/common/ui/state_scope.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/strings/ui_localizations.h"

namespace ov {

const AppLocalizationsScope::Delegates& appLocalizationsDelegates() {
  static const AppLocalizationsScope::Delegates delegates = {
      std::make_shared<tk::FunctionLocalizationsDelegate<Locale, AppLocalizations>>(
          AppLocalizationsLoader::isSupported, AppLocalizationsLoader::load, AppLocalizationsLoader::shouldReload),
      std::make_shared<tk::FunctionLocalizationsDelegate<Locale, tavik::UiLocalizationsRef>>(
          UiLocalizationsLoader::isSupported,
          [](const Locale& locale) -> tavik::UiLocalizationsRef {
            return std::make_shared<tavik::UiLocalizationsOf<AppUiLocalizations>>(UiLocalizationsLoader::load(locale));
          },
          UiLocalizationsLoader::shouldReload),
  };
  return delegates;
}

AppLocalizations AppLocalizations::of(tk::BuildContext& context) {
  const AppLocalizations* table = AppLocalizationsScope::of<AppLocalizations>(context);
  if (!table) throw std::logic_error("AppLocalizations.of: no app localization scope above this view");
  return *table;
}

QList<Locale> platformPreferredLocales() {
  QList<Locale> locales;
  // Qt names them as BCP 47 tags ("pt-BR"); the app's locale texts use underscores.
  for (QString tag : QLocale::system().uiLanguages())
    if (auto locale = getLocaleForString(tag.replace(u'-', u'_'))) locales.append(*locale);
  return locales;
}

Locale resolveAppLocale(const std::optional<Locale>& stored, const QList<Locale>& platformPreferred) {
  return tk::resolveLocale(stored ? QList<Locale>{*stored} : platformPreferred, supportedLocales());
}

namespace {

// Hands the kit the words the scope above loaded; the same object while the locale stays, so the
// kit's dependants rebuild only when the language changes.
class KitWords final : public tk::StatelessWidget {
 public:
  explicit KitWords(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    const tavik::UiLocalizationsRef* words = AppLocalizationsScope::of<tavik::UiLocalizationsRef>(context);
    if (!words) return child;  // a language no table has: the kit's lookups report it
    return tk::make<tavik::UiLocalizationsScope>(*words, child);
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> AppLocalizationsRoot::createState() const {
  return std::make_unique<AppLocalizationsRootState>();
}

tk::WidgetRef AppLocalizationsRootState::build(tk::BuildContext& context) {
  // Without a container (the init-error app of a start that failed early) the platform's
  // locale applies.
  const std::optional<QString> stored =
      StateScope::hasContainerOf(context) ? _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.locale; })
                                   : std::nullopt;
  const Locale locale = resolveAppLocale(getLocaleForString(stored), widget().platformPreferred());
  return tk::make<AppLocalizationsScope>(locale, appLocalizationsDelegates(), tk::make<KitWords>(widget().child));
}

}  // namespace ov
