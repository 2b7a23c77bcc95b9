/*
 * Checks how a locale chooses its message table, how stored text becomes a locale, and that the
 * separate loaders agree on what is supported. loadAppLocalizations changes the current locale and
 * table for the whole process and falls back to English, while lookupAppLocalizations throws for
 * an unsupported language. Tests that load a locale use a fixture that returns to English
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "app/l10n/locale.h"

namespace ov {
namespace {

// Parts left out become empty strings, which QString treats as equal to null ones, so loc("en")
// equals a Locale built with {} for script and region.
Locale loc(const char* language, const char* script = "", const char* region = "") {
  return Locale{QString::fromLatin1(language), QString::fromLatin1(script), QString::fromLatin1(region)};
}

class LocaleChoice : public ::testing::Test {
protected:
  void TearDown() override { loadAppLocalizations(loc("en")); }
};

// This holds in a fresh process and also after other tests of this fixture, since TearDown loads
// English again.
TEST_F(LocaleChoice, CurrentTableBeforeAnyLoadIsEnglish) {
  EXPECT_EQ(currentLocale(), loc("en"));
  EXPECT_EQ(currentAppLocalizations().localeName(), QStringLiteral("en"));
}

TEST_F(LocaleChoice, LoadingChoosesTheTableByLanguageOnly) {
  // A supported language keeps its script and region although they do not affect the table:
  // zh_Hant_TW uses the table zh but formats as zh_Hant_TW. An unsupported one loses everything:
  // pt_BR becomes plain en, region included.
  const struct {
    Locale locale;
    const char* table;
    Locale current;
    const char* formatting;
  } cases[] = {
      {loc("pt", "", "BR"), "en", loc("en"), "en"},
      {loc("zh", "", "TW"), "zh", loc("zh", "", "TW"), "zh_TW"},
      {loc("zh", "Hant", "TW"), "zh", loc("zh", "Hant", "TW"), "zh_Hant_TW"},
      {loc("fr", "", "CA"), "fr", loc("fr", "", "CA"), "fr_CA"},
      {loc(""), "en", loc("en"), "en"},
      {loc("iw"), "en", loc("en"), "en"},
      {loc("ru"), "ru", loc("ru"), "ru"},
  };
  for (const auto& c : cases) {
    const AppLocalizations table = loadAppLocalizations(c.locale);
    EXPECT_EQ(table.localeName(), QString::fromLatin1(c.table)) << c.locale.toString().toStdString();
    EXPECT_EQ(currentLocale(), c.current);
    EXPECT_EQ(formattingLocale(), QString::fromLatin1(c.formatting));
    EXPECT_EQ(currentAppLocalizations().localeName(), QString::fromLatin1(c.table));
  }
  loadAppLocalizations(loc("de", "", "DE"));
  // After the fallback, Qt's default locale is English too and not de_DE. QLocale fills in a
  // region by itself, so plain en is named en_US.
  EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
}

TEST(Locale, DeprecatedLanguageCodesTakeTheirPreferredValues) {
  const struct {
    const char* given;
    const char* canonical;
  } cases[] = {{"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
               {"en", "en"}, {"zh", "zh"}, {"zh-CN", "zh-CN"}, {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(loc(c.given).canonicalLanguage(), QString::fromLatin1(c.canonical)) << c.given;
  // iw stands for he, which has no table. "zh-CN" in the language field is one unknown language,
  // not zh with a region, whereas the separate region in ja_JP does no harm.
  EXPECT_FALSE(isSupportedLocale(loc("iw")));
  EXPECT_FALSE(isSupportedLocale(loc("zh-CN")));
  EXPECT_TRUE(isSupportedLocale(loc("ja", "", "JP")));
}

TEST(Locale, LookupOfAnUnsupportedLanguageIsAProgrammingError) {
  try {
    // Unlike loading, the lookup has no fallback, so callers must check isSupportedLocale first.
    lookupAppLocalizations(loc("de"));
    FAIL() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "AppLocalizations.delegate failed to load unsupported locale \"de\"");
  }
}

TEST(Locale, StoredTextsParse) {
  // The text is split at underscores only, and the number of parts decides their meaning: with
  // two, the second is the region, so zh_Hans puts Hans there, while zh_Hans_CN has a script. Four
  // parts are refused. An empty text is a locale without a language, but a missing text stays
  // missing.
  const struct {
    std::optional<QString> text;
    std::optional<Locale> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {QStringLiteral("en"), loc("en")},
      {QStringLiteral("fr_CA"), loc("fr", "", "CA")},
      {QStringLiteral("zh_Hans_CN"), loc("zh", "Hans", "CN")},
      {QStringLiteral("zh_Hans"), loc("zh", "", "Hans")},
      {QStringLiteral("zh-CN"), loc("zh-CN")},
      {QString(), loc("")},
      {QStringLiteral("a_b_c_d"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(getLocaleForString(c.text), c.expected);
}

TEST(Locale, SupportedLocalesAndLoadersAgree) {
  QStringList codes;
  for (const Locale& l : supportedLocales()) codes << l.toString();
  // The lists are compared in order, so a new language has to be added at its place here too.
  EXPECT_EQ(codes, QStringList({"en", "es", "fr", "ja", "ko", "ru", "zh"}));
  for (const Locale& l : {loc("ko", "", "KR"), loc("pt"), loc("zh", "Hant")}) {
    EXPECT_EQ(AppLocalizationsLoader::isSupported(l), PlainLocalizationsLoader::isSupported(l));
    EXPECT_EQ(AppLocalizationsLoader::isSupported(l), UiLocalizationsLoader::isSupported(l));
  }
  EXPECT_FALSE(AppLocalizationsLoader::shouldReload());
  EXPECT_EQ(PlainLocalizationsLoader::load(loc("ja")).localeName(), QStringLiteral("ja"));
}

TEST(Locale, KitTextsAreTheAppMessagesOfTheSameKey) {
  for (const Locale& l : supportedLocales()) {
    const AppLocalizations app = lookupAppLocalizations(l);
    const AppUiLocalizations ui = UiLocalizationsLoader::load(l);
    const std::pair<QString, QString> pairs[] = {
        {ui.more(), app.more()}, {ui.close(), app.close()}, {ui.select(), app.select()},
        {ui.cancel(), app.cancel()}, {ui.reset(), app.reset()}, {ui.search(), app.search()},
        {ui.sort(), app.sort()}, {ui.back(), app.back()},
        {ui.hidePassword(), app.hidePassword()}, {ui.showPassword(), app.showPassword()},
        {ui.submit(), app.submit()}, {ui.noSearchResults(), app.noSearchResults()},
        {ui.clearSearch(), app.clearSearch()}, {ui.dialog(), app.dialog()},
        {ui.showMore(), app.showMore()}, {ui.showLess(), app.showLess()},
        {ui.copy(), app.copy()}, {ui.cut(), app.cut()}, {ui.paste(), app.paste()},
        {ui.selectAll(), app.selectAll()}};
    for (const auto& [kit, own] : pairs) EXPECT_EQ(kit, own);
  }
}

}  // namespace
}  // namespace ov
