#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "app/l10n/l10n.h"

namespace ov {

// A locale as the app stores and chooses it. The parts are kept as given; only the language
// code is read in its canonical form (see `canonicalLanguage`).
struct Locale {
  QString languageCode;
  QString scriptCode;
  QString countryCode;

  // Language, then script and region where present, joined by underscores ("zh_Hant_TW").
  QString toString() const;
  // The language code with deprecated subtags replaced by their preferred values ("iw" → "he").
  QString canonicalLanguage() const;
  bool operator==(const Locale&) const = default;
};

// The supported locales, each a language code alone, in the order the tables are offered.
const QList<Locale>& supportedLocales();

// True when the locale's canonical language code is one of the seven table languages.
bool isSupportedLocale(const Locale& locale);

// A new table for the locale's language. An unsupported language is a programming error and
// throws std::logic_error ("AppLocalizations.delegate failed to load unsupported locale …").
AppLocalizations lookupAppLocalizations(const Locale& locale);

// The current locale of the UI event loop ("en" until the first load).
const Locale& currentLocale();

// The table of the current locale.
AppLocalizations currentAppLocalizations();

// Makes the locale current (English when its language is unsupported), sets the default locale
// of number, date and plural formatting to its canonical text form, and returns its table.
AppLocalizations loadAppLocalizations(const Locale& locale);

// The default locale of number, date and plural formatting, as the last load set it.
QString formattingLocale();

// Parses a stored locale text: "ll", "ll_RR" or "ll_Ssss_RR", split at underscores only, no part
// checked. Nothing, or more than three parts, gives nothing.
std::optional<Locale> getLocaleForString(const std::optional<QString>& text);

// The UI kit's own texts, served from the app's table of the same language.
class AppUiLocalizations final {
public:
  explicit AppUiLocalizations(AppLocalizations messages) : _messages(std::move(messages)) {}

  QString more() const { return _messages.more(); }
  QString close() const { return _messages.close(); }
  QString select() const { return _messages.select(); }
  QString cancel() const { return _messages.cancel(); }
  QString reset() const { return _messages.reset(); }
  QString search() const { return _messages.search(); }
  QString sort() const { return _messages.sort(); }
  QString back() const { return _messages.back(); }
  QString hidePassword() const { return _messages.hidePassword(); }
  QString showPassword() const { return _messages.showPassword(); }
  QString submit() const { return _messages.submit(); }
  QString noSearchResults() const { return _messages.noSearchResults(); }
  QString clearSearch() const { return _messages.clearSearch(); }
  QString dialog() const { return _messages.dialog(); }
  QString showMore() const { return _messages.showMore(); }
  QString showLess() const { return _messages.showLess(); }
  QString copy() const { return _messages.copy(); }
  QString cut() const { return _messages.cut(); }
  QString paste() const { return _messages.paste(); }
  QString selectAll() const { return _messages.selectAll(); }

private:
  AppLocalizations _messages;
};

// The three loaders the application root registers, in that order. Each accepts the same
// locales, loads at once and never asks to reload.
struct AppLocalizationsLoader {  // makes the locale current
  static bool isSupported(const Locale& locale) { return isSupportedLocale(locale); }
  static AppLocalizations load(const Locale& locale) { return loadAppLocalizations(locale); }
  static bool shouldReload() { return false; }
};
struct PlainLocalizationsLoader {  // the table alone, for support tests
  static bool isSupported(const Locale& locale) { return isSupportedLocale(locale); }
  static AppLocalizations load(const Locale& locale) { return lookupAppLocalizations(locale); }
  static bool shouldReload() { return false; }
};
struct UiLocalizationsLoader {  // the kit's texts
  static bool isSupported(const Locale& locale) { return isSupportedLocale(locale); }
  static AppUiLocalizations load(const Locale& locale) {
    return AppUiLocalizations(lookupAppLocalizations(locale));
  }
  static bool shouldReload() { return false; }
};

}  // namespace ov
