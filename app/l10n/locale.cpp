#include "app/l10n/locale.h"

#include <QLocale>
#include <unicode/locid.h>

#include <stdexcept>

namespace ov {

namespace {

// Replaced as a whole, never changed in place; only loadAppLocalizations writes them.
Locale& current() {
  static Locale locale{QStringLiteral("en"), {}, {}};
  return locale;
}

QString& formatting() {
  static QString text = QStringLiteral("en");
  return text;
}

std::optional<l10n::Language> languageOf(const Locale& locale) {
  const QString code = locale.canonicalLanguage();
  for (int i = 0; i < l10n::kLanguageCount; ++i)
    if (code == l10n::languageCode(l10n::Language(i))) return l10n::Language(i);
  return std::nullopt;
}

AppLocalizations tableFor(l10n::Language language) {
  const QString code = l10n::languageCode(language);
  switch (language) {
    case l10n::Language::en: return AppLocalizationsEn(code);
    case l10n::Language::es: return AppLocalizationsEs(code);
    case l10n::Language::fr: return AppLocalizationsFr(code);
    case l10n::Language::ja: return AppLocalizationsJa(code);
    case l10n::Language::ko: return AppLocalizationsKo(code);
    case l10n::Language::ru: return AppLocalizationsRu(code);
    case l10n::Language::zh: return AppLocalizationsZh(code);
  }
  return AppLocalizationsEn(code);
}

}  // namespace

QString Locale::toString() const {
  QString text = languageCode;
  if (!scriptCode.isEmpty()) text += u'_' + scriptCode;
  if (!countryCode.isEmpty()) text += u'_' + countryCode;
  return text;
}

QString Locale::canonicalLanguage() const {
  // Only a plain subtag is canonicalised: "zh-CN" is a language code of its own, and unsupported.
  for (QChar ch : languageCode)
    if (!ch.isLetter() || ch.unicode() > 0x7f) return languageCode;
  // The language subtag alone, so that script and region never change it; ICU's canonical
  // form applies the registry's preferred values of deprecated codes.
  const QByteArray code = languageCode.toUtf8();
  icu::Locale canonical = icu::Locale::createCanonical(code.constData());
  if (canonical.isBogus()) return languageCode;
  const char* language = canonical.getLanguage();
  return language && *language ? QString::fromLatin1(language) : languageCode;
}

const QList<Locale>& supportedLocales() {
  static const QList<Locale> locales = [] {
    QList<Locale> out;
    for (int i = 0; i < l10n::kLanguageCount; ++i)
      out.append(Locale{l10n::languageCode(l10n::Language(i)), {}, {}});
    return out;
  }();
  return locales;
}

bool isSupportedLocale(const Locale& locale) { return languageOf(locale).has_value(); }

AppLocalizations lookupAppLocalizations(const Locale& locale) {
  const auto language = languageOf(locale);
  if (!language) {
    throw std::logic_error(
        "AppLocalizations.delegate failed to load unsupported locale \"" +
        locale.toString().toStdString() + "\"");
  }
  return tableFor(*language);
}

const Locale& currentLocale() { return current(); }

AppLocalizations currentAppLocalizations() { return lookupAppLocalizations(current()); }

AppLocalizations loadAppLocalizations(const Locale& locale) {
  current() = isSupportedLocale(locale) ? locale : Locale{QStringLiteral("en"), {}, {}};
  const QByteArray text = current().toString().toUtf8();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale canonical = icu::Locale::createCanonical(text.constData());
  icu::Locale::setDefault(canonical, status);
  formatting() = canonical.isBogus() ? current().toString() : QString::fromLatin1(canonical.getName());
  QLocale::setDefault(QLocale(formatting()));
  return lookupAppLocalizations(current());
}

QString formattingLocale() { return formatting(); }

std::optional<Locale> getLocaleForString(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QStringList parts = text->split(u'_');
  switch (parts.size()) {
    case 1: return Locale{parts[0], {}, {}};
    case 2: return Locale{parts[0], {}, parts[1]};
    case 3: return Locale{parts[0], parts[1], parts[2]};
    default: return std::nullopt;
  }
}

}  // namespace ov
