// The language choice: which choice a stored locale text marks, what a choice stores, and the
// labels in the current language.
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
      {u"zh_CN"_s, u"Simplified Chinese"_s},  // language and country: the language wins
      {u"zh_Hant_TW"_s, u"Simplified Chinese"_s},
      {u"ja"_s, u"Japanese"_s},
      {u"fr_CA"_s, u"French"_s},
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

TEST_F(LocaleChoiceTest, TheChoicesAreTheDefaultThenTheSevenLanguagesLabelledInTheCurrentLanguage) {
  QStringList labels;
  for (const LocaleChoice& choice : localeChoices()) labels.append(localeChoiceLabel(choice));
  EXPECT_EQ(labels, (QStringList{u"Default"_s, u"English"_s, u"Spanish"_s, u"French"_s, u"Japanese"_s, u"Korean"_s,
                                 u"Russian"_s, u"Simplified Chinese"_s}));
  loadAppLocalizations(Locale{u"ja"_s, {}, {}});
  EXPECT_EQ(localeChoiceLabel(std::nullopt), u"デフォルト"_s);
  EXPECT_EQ(localeChoiceLabel(Locale{u"zh"_s, {}, {}}), u"簡体字中国語"_s);
}

}  // namespace
}  // namespace ov
