#include "app/features/tools/locale_choice.h"

#include "app/common/l10n_labels.h"

#include <functional>

namespace ov {

const std::vector<LocaleChoice>& localeChoices() {
  static const std::vector<LocaleChoice> choices = [] {
    std::vector<LocaleChoice> out{std::nullopt};
    for (const Locale& locale : supportedLocales()) out.emplace_back(locale);
    return out;
  }();
  return choices;
}

QString localeChoiceLabel(const LocaleChoice& choice) {
  return choice ? nativeLabel(*choice) : currentAppLocalizations().defaultText();
}

LocaleChoice currentLocaleChoice(const std::optional<QString>& stored) {
  // A text that is no locale at all leaves the interface on the system's languages, as none does.
  const std::optional<Locale> wanted = getLocaleForString(stored);
  if (!wanted) return std::nullopt;
  // Basic resolution, the closest match first: language, script and country; language and
  // script; language and country; language; country; else the first supported locale.
  const auto language = [&](const Locale& s) { return s.languageCode == wanted->languageCode; };
  const auto script = [&](const Locale& s) { return s.scriptCode == wanted->scriptCode; };
  const auto country = [&](const Locale& s) { return s.countryCode == wanted->countryCode; };
  const std::function<bool(const Locale&)> tiers[] = {
      [&](const Locale& s) { return language(s) && script(s) && country(s); },
      [&](const Locale& s) { return language(s) && script(s); },
      [&](const Locale& s) { return language(s) && country(s); },
      language,
      [&](const Locale& s) { return !wanted->countryCode.isEmpty() && country(s); },
  };
  const QList<Locale>& supported = supportedLocales();
  for (const auto& matches : tiers)
    for (const Locale& s : supported)
      if (matches(s)) return s;
  return supported.first();
}

std::optional<QString> storedLocaleOf(const LocaleChoice& choice) {
  if (!choice) return std::nullopt;
  return choice->toString();
}

}  // namespace ov
