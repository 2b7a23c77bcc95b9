// The language choice: which choice a stored locale text marks, what a choice stores, and the
// labels: each language named in itself, the default choice in the current language.
#include "app/features/tools/locale_choice.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace Qt::StringLiterals;

class LocaleChoiceTest : public ::testing::Test {
 protected:
  LocaleChoiceTest() { loadAppLocalizations(Locale{u"en"_s, {}, {}}); }
  ~LocaleChoiceTest() override { loadAppLocalizations(Locale{u"en"_s, {}, {}}); }
};

TEST_F(LocaleChoiceTest, AStoredTextMarksTheSupportedLocaleItResolvesTo) {
  struct Case {
    std::optional<QString> stored;
    QString marked;  // the label of the choice marked current
  };
  const Case cases[] = {
      {std::nullopt, u"Default"_s},
      {u"zh_CN"_s, u"中文简体"_s},  // language and country: the language wins
      {u"zh_Hant_TW"_s, u"中文简体"_s},
      {u"ja"_s, u"日本語"_s},
      {u"fr_CA"_s, u"Français"_s},
      {u"de"_s, u"English"_s},     // unsupported: the first supported locale
      {u"de_FR"_s, u"English"_s},  // no language matches: the region is not matched to a language-only locale
      {u"en"_s, u"English"_s},     // the same language shown as "Default", but marked as chosen
      {u"a_b_c_d"_s, u"Default"_s},  // no locale text at all: the interface follows the system, as with none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or(u"null"_s).toStdString());
    EXPECT_EQ(localeChoiceLabel(currentLocaleChoice(c.stored)), c.marked);
  }
}

TEST_F(LocaleChoiceTest, TheDefaultChoiceStoresNoneAndALanguageItsCode) {
  EXPECT_EQ(storedLocaleOf(std::nullopt), std::nullopt) << "none, not an empty text";
  EXPECT_EQ(storedLocaleOf(Locale{u"ja"_s, {}, {}}), std::optional<QString>(u"ja"_s));
  // Stored and read again, every choice marks itself.
  for (const LocaleChoice& choice : localeChoices()) EXPECT_EQ(currentLocaleChoice(storedLocaleOf(choice)), choice);
}

// A reader looks for their own language's name, whatever the interface shows now.
TEST_F(LocaleChoiceTest, TheChoicesAreTheDefaultThenTheSevenLanguagesEachNamedInItself) {
  const QStringList native{u"English"_s, u"Español"_s, u"Français"_s, u"日本語"_s, u"한국어"_s,
                           u"Русский"_s, u"中文简体"_s};
  for (const char* current : {"en", "ja", "ru"}) {
    SCOPED_TRACE(current);
    loadAppLocalizations(Locale{QString::fromLatin1(current), {}, {}});
    QStringList labels;
    for (const LocaleChoice& choice : localeChoices()) labels.append(localeChoiceLabel(choice));
    EXPECT_EQ(labels.mid(1), native);
  }
  EXPECT_EQ(localeChoiceLabel(std::nullopt), u"По умолчанию"_s) << "the default choice in the current language";
}

}  // namespace
}  // namespace ov
