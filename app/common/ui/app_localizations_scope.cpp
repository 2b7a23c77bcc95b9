#include "app/common/ui/app_localizations_scope.h"

#include <QLocale>

#include "app/providers/config.h"
#include "app/providers/global_state.h"

namespace ov {

const AppLocalizationsScope::Delegates& appLocalizationsDelegates() {
  static const AppLocalizationsScope::Delegates delegates = {
      std::make_shared<tk::FunctionLocalizationsDelegate<Locale, AppLocalizations>>(
          AppLocalizationsLoader::isSupported, AppLocalizationsLoader::load, AppLocalizationsLoader::shouldReload),
      std::make_shared<tk::FunctionLocalizationsDelegate<Locale, AppUiLocalizations>>(
          UiLocalizationsLoader::isSupported, UiLocalizationsLoader::load, UiLocalizationsLoader::shouldReload),
  };
  return delegates;
}

AppLocalizations AppLocalizations::of(tk::BuildContext& context) {
  const AppLocalizations* table = AppLocalizationsScope::of<AppLocalizations>(context);
  if (!table) throw std::logic_error("AppLocalizations.of: no app localization scope above this view");
  return *table;
}

AppUiLocalizations uiLocalizationsOf(tk::BuildContext& context) {
  const AppUiLocalizations* words = AppLocalizationsScope::of<AppUiLocalizations>(context);
  if (!words) throw std::logic_error("UiLocalizations.of: no app localization scope above this view");
  return *words;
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

std::unique_ptr<tk::StateBase> AppLocalizationsRoot::createState() const {
  return std::make_unique<AppLocalizationsRootState>();
}

void AppLocalizationsRootState::initState() {
  auto& container = globalState().container();
  _stored = container.read(appSettingProvider).locale;
  _setting = container.listen(appSettingProvider, [this](const auto&, const AppSettingProps& props) {
    if (props.locale != _stored) setState([&] { _stored = props.locale; });
  });
}

void AppLocalizationsRootState::dispose() { _setting.close(); }

tk::WidgetRef AppLocalizationsRootState::build(tk::BuildContext&) {
  const Locale locale = resolveAppLocale(getLocaleForString(_stored), widget().platformPreferred());
  return tk::make<AppLocalizationsScope>(locale, appLocalizationsDelegates(), widget().child);
}

}  // namespace ov
