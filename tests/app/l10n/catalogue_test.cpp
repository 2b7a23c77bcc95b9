/*
 * Checks the message tables for completeness and exact wording. One test walks the raw tables by
 * index and compares every translated language with English; the others go through the generated
 * accessors and the plural rules. Both rest on isTranslated, which says whether a language has its
 * own texts or falls back to English. Expected texts are UTF-8 literals and are decoded before
 * they are compared.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <set>

#include "app/l10n/locale.h"

namespace ov {
// Named, so that its short name for the table languages stays out of the other tests of the batch.
namespace catalogue_test {

using l10n::Language;

// Collects the names in braces from all parts of a message: the text before the counted part, each
// plural form and the text after. The result is a union, so a single form may leave a name out,
// such as a singular that spells the number as a word, as long as another part has it.
QSet<QString> placeholdersOf(const l10n::MessageForms& forms) {
  QSet<QString> names;
  // The capture takes the name without its braces. The expression is static, so it is built once
  // for the many calls made by the key test.
  static const QRegularExpression re(QStringLiteral("\\{(\\w+)\\}"));
  auto scan = [&](const char* text) {
    // A part or plural form that a message does not have is a null pointer.
    if (!text) return;
    for (const auto& m : re.globalMatch(QString::fromUtf8(text))) names.insert(m.captured(1));
  };
  scan(forms.before);
  for (const char* f : forms.forms) scan(f);
  scan(forms.after);
  return names;
}

// Casts the numbers from 0 up to kLanguageCount to Language, so the enumerators must run without
// gaps from 0.
std::vector<Language> translatedLanguages() {
  std::vector<Language> out;
  for (int i = 0; i < l10n::kLanguageCount; ++i)
    if (l10n::isTranslated(Language(i))) out.push_back(Language(i));
  return out;
}

// Every key in every translated language, with text, an other form where it counts, and the
// same placeholders as English.
TEST(Catalogue, EveryLanguageHasEveryKeyWithTheSamePlaceholders) {
  const auto infos = l10n::messageInfos();
  // With an empty or cut-off table the loop below would check little or nothing and still pass.
  ASSERT_GT(infos.size(), 1000u);
  std::set<std::string> keys;
  for (size_t i = 0; i < infos.size(); ++i) {
    const l10n::MessageInfo& info = infos[i];
    // insert reports false in second when the key is there already, so a key listed twice fails
    // here.
    EXPECT_TRUE(keys.insert(info.key).second) << info.key;
    // The same index names the same message in the infos and in every language's table. English is
    // read once per key and serves as the reference.
    const QSet<QString> english = placeholdersOf(l10n::messageForms(Language::en, int(i)));
    QSet<QString> declared;
    for (int a = 0; a < info.argCount; ++a) declared.insert(QString::fromLatin1(info.args[a]));
    // Checked in one direction: English may leave a declared argument unused, but a name in braces
    // must be among the declared ones, or nothing would fill it in.
    EXPECT_TRUE(english.isEmpty() || declared.contains(english)) << info.key;
    for (Language language : translatedLanguages()) {
      const l10n::MessageForms& forms = l10n::messageForms(language, int(i));
      const char* other = forms.forms[int(l10n::PluralForm::other)];
      // Asserted because the next line reads through the pointer.
      ASSERT_NE(other, nullptr) << info.key;
      // An empty other form is accepted only for a message with a selector, whose text may stand
      // wholly in the surrounding parts.
      EXPECT_TRUE(*other || info.selector >= 0) << info.key << " in " << l10n::languageCode(language).toStdString();
      // Compared as sets, so a translation may order its placeholders differently but may neither
      // drop nor invent one.
      EXPECT_EQ(placeholdersOf(forms), english)
          << info.key << " in " << l10n::languageCode(language).toStdString();
    }
  }
}

TEST(Catalogue, LanguagesNotYetTranslatedAreReported) {
  // A language is shipped only complete; this lists what falls back to English, for the log.
  for (int i = 0; i < l10n::kLanguageCount; ++i)
    if (!l10n::isTranslated(Language(i)))
      std::printf("not translated yet: %s\n", qPrintable(l10n::languageCode(Language(i))));
  // The names printed above do not fail the test. The one requirement is English, since the other
  // languages fall back to it.
  EXPECT_TRUE(l10n::isTranslated(Language::en));
}

// English exactly as written: ellipses, arrows, curly quotes, line breaks, trailing spaces.
TEST(Catalogue, EnglishTexts) {
  const AppLocalizations en = AppLocalizationsEn();
  // Some rows pin easily lost details: an empty name leaves the leading blank in " cannot be
  // empty", connectivity ends with a blank, and a count of 0 takes the plural.
  // customImportDroppedSubRules gets the count 1500 and the text "1.5K" separately, and it is the
  // text that appears.
  const struct {
    QString actual;
    const char* expected;
  } cases[] = {
      {en.add(), "Add"},
      {en.defaultText(), "Default"},
      {en.delete_(), "Delete"},
      {en.cancel(), "Cancel"},
      {en.confirm(), "Confirm"},
      {en.tip(), "Tip"},
      {en.copySuccess(), "Copied successfully"},
      {en.ageSecretKey(), "Age secret key"},
      {en.custom(), "Custom"},
      {en.customProfile(), "Custom"},
      {en.showLess(), "Collapse"},
      {en.showMore(), "Expand"},
      {en.noSearchResults(), "No matching results"},
      {en.outboundExit(), "Exit"},
      {en.dnsQueries(), "DNS queries"},
      {en.timeout(), "Timeout"},
      {en.delayFailed(), "Failed"},
      {en.connecting(), "Connecting…"},
      {en.connectivity(), "Connectivity: "},
      {en.coreStoppedDesc(), "The app lost its connection to the core"},
      {en.ruleSetMixedTip(), "The rule set mixes domains and IP ranges, so its type cannot be told"},
      {en.updateNotVerified(), "The downloaded update could not be verified."},
      {en.ageSecretKeyRequiredTip(),
       "This profile is encrypted with age and needs an age secret key to decrypt"},
      {en.coreBlockedBySmartAppControlTip(),
       "Windows Smart App Control blocked HarbexCore.exe because it is not signed. Open Windows "
       "Security \u2192 App & browser control \u2192 Smart App Control settings, choose Off, then "
       "start Harbex again. Smart App Control cannot be turned back on without reinstalling "
       "Windows."},
      {en.generalOverrideDesc(), "Added entries replace every profile\u2019s own setting."},
      {en.ruleActionDomainDesc(), "Match the full domain"},
      {en.ruleActionMatchDesc(), "Match all requests, no conditions needed"},
      {en.invalidNetworkContent(), "Only tcp or udp is supported"},
      {en.zhCN(), "Simplified Chinese"},
      {en.actionStart(), "Start/Stop"},
      {en.emptyTip(QStringLiteral("URL")), "URL cannot be empty"},
      {en.emptyTip(QString()), " cannot be empty"},
      {en.portTip(QStringLiteral("Mixed port")), "Mixed port must be between 1024 and 49151"},
      {en.lineIssueTip(12, QStringLiteral("bad")), "Line 12: bad"},
      {en.portValue(7890), "Port 7890"},
      {en.maxLengthTip(QStringLiteral("URL"), 2048), "URL must be at most 2048 characters"},
      {en.numberRangeTip(QStringLiteral("MTU"), QStringLiteral("576"), QStringLiteral("9000")),
       "MTU must be between 576 and 9000"},
      {en.customIssueDialerLoop(QStringLiteral("A"), QStringLiteral("B")),
       "A dials through B, which leads back to A, so the dial loops"},
      {en.hotkeyConflictWith(QStringLiteral("Show/Hide")),
       "Already used by \u201cShow/Hide\u201d. Saving moves it here."},
      {en.liveStatusPosition(2, 5), "2 of 5"},
      {en.connectionRuleIndex(3), "#3"},
      {en.coreBlockedByPolicyTip(1260),
       "Windows refused to run HarbexCore.exe (error 1260). An app control policy such as Smart "
       "App Control or AppLocker blocks unsigned programs; allow Harbex in that policy or turn it "
       "off, then try again."},
      {en.networkNotFoundError(404),
       "Nothing was found at this address (HTTP 404). Check that the URL is correct"},
      {en.itemsCount(1), "1 item"},
      {en.itemsCount(0), "0 items"},
      {en.profileExpiresIn(QStringLiteral("2027-01-31"), 1), "Expires 2027-01-31, 1 day left"},
      {en.profileExpiresIn(QStringLiteral("2027-01-31"), 9), "Expires 2027-01-31, 9 days left"},
      {en.closeActiveConnectionsTip(1),
       "1 active connection will close. Apps using them reconnect on their own, though downloads "
       "and calls in progress may drop."},
      {en.customImportDroppedSubRules(1500, QStringLiteral("1.5K")),
       "1.5K SUB-RULE rules were dropped, since custom profiles do not support sub-rules"},
      {en.minutesAgoShort(5), "5m ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
  // Only the joint between two paragraphs is checked in this long text, where the blank line has
  // to be kept.
  EXPECT_TRUE(en.disclaimerWarrantyContent().contains(
      QStringLiteral("or freedom from security vulnerabilities.\n\nThe developers")));
  // Three separate keys that must read the same in English; the two comparisons chained give
  // equality for all of them.
  EXPECT_TRUE(en.conditionValuesIn(QStringLiteral("Host")) == en.dnsConditionValuesIn(QStringLiteral("Host")) &&
              en.dnsConditionValuesIn(QStringLiteral("Host")) == en.httpConditionValuesIn(QStringLiteral("Host")));
}

// CLDR's categories for whole numbers, through the language's own rules.
TEST(Catalogue, PluralCategoriesPerLanguage) {
  using F = l10n::PluralForm;
  // Each expected row below is matched to these counts by position. In Russian 1, 21 and 101 take
  // one, 2 and 22 take few, while 11 takes many although it ends in 1.
  const qint64 counts[] = {0, 1, 2, 5, 11, 21, 22, 101};
  const struct {
    Language language;
    F expected[8];
  } cases[] = {
      {Language::en, {F::other, F::one, F::other, F::other, F::other, F::other, F::other, F::other}},
      {Language::es, {F::other, F::one, F::other, F::other, F::other, F::other, F::other, F::other}},
      {Language::fr, {F::one, F::one, F::other, F::other, F::other, F::other, F::other, F::other}},
      {Language::ru, {F::many, F::one, F::few, F::many, F::many, F::one, F::few, F::one}},
      {Language::ja, {F::other, F::other, F::other, F::other, F::other, F::other, F::other, F::other}},
      {Language::ko, {F::other, F::other, F::other, F::other, F::other, F::other, F::other, F::other}},
      {Language::zh, {F::other, F::other, F::other, F::other, F::other, F::other, F::other, F::other}},
  };
  // Runs for languages without translated texts too, as the rules do not depend on the tables.
  for (const auto& c : cases)
    for (size_t i = 0; i < std::size(counts); ++i)
      EXPECT_EQ(l10n::pluralCategory(c.language, counts[i]), c.expected[i])
          << l10n::languageCode(c.language).toStdString() << " " << counts[i];
  // Spanish and French have a separate category for whole millions, which the small counts above
  // never reach.
  EXPECT_EQ(l10n::pluralCategory(Language::es, 1000000), F::many);
  EXPECT_EQ(l10n::pluralCategory(Language::fr, 2000000), F::many);
  // 112 ends in 2 like 22, but its last two digits are 12, and 12 to 14 take many.
  EXPECT_EQ(l10n::pluralCategory(Language::ru, 112), F::many);
}

// The texts the counts give, in each language that is translated.
TEST(Catalogue, PluralTextsPerLanguage) {
  // The same counts as in the category test, so a wrong text here can be traced to either the rule
  // or the translated form. French shows the difference at 0: "0 élément" in the singular, where
  // English has "0 items".
  const qint64 counts[] = {0, 1, 2, 5, 11, 21, 22, 101};
  const struct {
    Language language;
    const char* itemsCount[8];
  } cases[] = {
      {Language::en, {"0 items", "1 item", "2 items", "5 items", "11 items", "21 items", "22 items", "101 items"}},
      {Language::es, {"0 elementos", "1 elemento", "2 elementos", "5 elementos", "11 elementos", "21 elementos", "22 elementos", "101 elementos"}},
      {Language::fr, {"0 élément", "1 élément", "2 éléments", "5 éléments", "11 éléments", "21 éléments", "22 éléments", "101 éléments"}},
      {Language::ja, {"0 件", "1 件", "2 件", "5 件", "11 件", "21 件", "22 件", "101 件"}},
      {Language::ko, {"항목 0개", "항목 1개", "항목 2개", "항목 5개", "항목 11개", "항목 21개", "항목 22개", "항목 101개"}},
      {Language::ru, {"0 элементов", "1 элемент", "2 элемента", "5 элементов", "11 элементов", "21 элемент", "22 элемента", "101 элемент"}},
      {Language::zh, {"0 项", "1 项", "2 项", "5 项", "11 项", "21 项", "22 项", "101 项"}},
  };
  for (const auto& c : cases) {
    // An untranslated language would answer in English and fail against these texts, so it is
    // skipped.
    if (!l10n::isTranslated(c.language)) continue;
    // Goes by the language code alone, with the other parts of the locale left empty, so the
    // lookup is covered as well.
    const AppLocalizations table = lookupAppLocalizations(Locale{l10n::languageCode(c.language), {}, {}});
    for (size_t i = 0; i < std::size(counts); ++i)
      EXPECT_EQ(table.itemsCount(counts[i]), QString::fromUtf8(c.itemsCount[i]));
  }
  const AppLocalizations ru = AppLocalizationsRu();
  if (l10n::isTranslated(Language::ru)) {
    // 21 takes the one form, here in the accusative that "ago" calls for; 5 takes many, which for
    // years is a different word altogether.
    EXPECT_EQ(ru.minutesAgo(21), QString::fromUtf8("21 минуту назад"));
    EXPECT_EQ(ru.yearsAgo(5), QString::fromUtf8("5 лет назад"));
    // The first 33 characters reach just into the second sentence, which covers the counted words
    // and the joint without repeating the whole text.
    EXPECT_EQ(ru.closeActiveConnectionsTip(22).left(33), QString::fromUtf8("Закрыть 22 активных соединения? П"));
  }
  const AppLocalizations fr = AppLocalizationsFr();
  if (l10n::isTranslated(Language::fr)) {
    // Zero is singular in French, for the adjective as well as for the noun.
    EXPECT_EQ(fr.profileDaysLeft(0), QString::fromUtf8("0 jour restant"));
    EXPECT_EQ(fr.groupCount(0), QString::fromUtf8("0 groupe"));
    EXPECT_EQ(fr.groupCount(2), QString::fromUtf8("2 groupes"));
  }
  // In these three languages the short and the long form of a past time are the same text, so one
  // is compared with the other instead of with a literal.
  for (Language language : {Language::ja, Language::ko, Language::zh}) {
    if (!l10n::isTranslated(language)) continue;
    const AppLocalizations t = lookupAppLocalizations(Locale{l10n::languageCode(language), {}, {}});
    EXPECT_EQ(t.minutesAgo(3), t.minutesAgoShort(3));
    EXPECT_EQ(t.yearsAgo(1), t.yearsAgoShort(1));
  }
}

// Counts shown beside a number or inside a sentence agree with it, and traffic directions are
// nouns apart from the "upload a file" verb.
TEST(Catalogue, CountsAgreeWithTheirNumber) {
  // No isTranslated check stands before these rows, so the test passes only while French and
  // Russian have their own texts.
  const AppLocalizations en = AppLocalizationsEn(), fr = AppLocalizationsFr(), ru = AppLocalizationsRu();
  // A unit accessor gives the noun without its number, yet the number still decides the form:
  // Russian has "группа" for 21 and "групп" for 12. batchPreviewTip takes an already counted
  // phrase as its second argument, so each of its two numbers agrees on its own.
  const struct {
    QString actual;
    const char* expected;
  } cases[] = {
      {en.groupCountUnit(1), "group"},
      {en.groupCountUnit(2), "groups"},
      {en.batchPreviewTip(1, en.batchSkippedCount(3)), "1 to add, 3 skipped as existing"},
      {en.failedCount(1), "1 item failed. Tap to view"},
      {fr.groupCountUnit(1), "groupe"},
      {fr.groupCountUnit(0), "groupe"},
      {fr.groupCountUnit(4), "groupes"},
      {fr.customIssuesSummary(1), "1 élément pose problème, et l’application de ce profil risque d’échouer"},
      {ru.groupCount(1), "1 группа"},
      {ru.groupCount(3), "3 группы"},
      {ru.groupCount(5), "5 групп"},
      {ru.groupCountUnit(21), "группа"},
      {ru.groupCountUnit(12), "групп"},
      {ru.serviceAbnormalCount(2), "2 проблемы"},
      {ru.profileDaysLeft(1), "Остался 1 день"},
      {ru.profileExpiresIn(QStringLiteral("1.1.2027"), 5), "Истекает 1.1.2027, осталось 5 дней"},
      {ru.failedCount(2), "Сбой: 2 элемента. Нажмите, чтобы посмотреть"},
      {ru.groupTimeoutCount(1), "1 не ответил"},
      {ru.trafficUpload(), "Отдача"},
      {ru.trafficDownload(), "Загрузка"},
      {ru.upload(), "Загрузить"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

// Keys that read the same in English stay apart where another language tells them apart.
TEST(Catalogue, KeysWithTheSameEnglishStaySeparate) {
  if (l10n::isTranslated(Language::ru)) {
    // custom and customProfile are both "Custom" in English, but Russian needs an adverb for the
    // one and an adjective for the other. Merging the keys would make one of them wrong.
    const AppLocalizations ru = AppLocalizationsRu();
    EXPECT_EQ(ru.custom(), QString::fromUtf8("Вручную"));
    EXPECT_EQ(ru.interfaceNameModeCustom(), QString::fromUtf8("Вручную"));
    EXPECT_EQ(ru.customProfile(), QString::fromUtf8("Пользовательский"));
  }
  if (l10n::isTranslated(Language::zh)) {
    const AppLocalizations zh = AppLocalizationsZh();
    // Two keys with the same text in Chinese, each checked so that neither falls back to "TUN".
    EXPECT_EQ(zh.tun(), QString::fromUtf8("虚拟网卡"));
    EXPECT_EQ(zh.actionTun(), QString::fromUtf8("虚拟网卡"));
  }
  // Covers every language, translated or not: these names stay as in English, so the fallback
  // gives the same result.
  for (int i = 0; i < l10n::kLanguageCount; ++i) {
    const AppLocalizations t = lookupAppLocalizations(Locale{l10n::languageCode(Language(i)), {}, {}});
    EXPECT_EQ(t.ostrelAccount(), AppLocalizationsEn().ostrelAccount());
    EXPECT_EQ(t.ipFlagVpn(), QStringLiteral("VPN"));
    // Chinese is the exception with a word of its own, checked above.
    if (Language(i) != Language::zh) {
      EXPECT_EQ(t.tun(), QStringLiteral("TUN"));
    }
  }
}

}  // namespace catalogue_test
}  // namespace ov
