/*
 * Checks the texts shown for enum values, locales, default filters, network failures and
 * exceptions. Functions such as label, getDesc and shownFilterLabel take no table: they read the
 * process-wide one that loadAppLocalizations sets. Functions such as userFacingErrorMessage are
 * handed a table and are tested with the English one. Because the current table is shared by the
 * whole process, the fixture loads English again after each test.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "app/common/app_localizations.h"
#include "app/common/exception.h"
#include "app/common/l10n_labels.h"
#include "app/core/core_method.h"
#include "app/core/desktop/core_service.h"
#include "app/models/app_setting_props.h"
#include "app/models/mitm_modules/reader.h"

namespace ov {
namespace {

class Labels : public ::testing::Test {
protected:
  // TearDown runs even after a failed assertion, so a test that stopped in French cannot change
  // the texts the next one reads.
  void TearDown() override { loadAppLocalizations(Locale{QStringLiteral("en"), {}, {}}); }
};

TEST_F(Labels, EnglishLabels) {
  EXPECT_EQ(label(PageLabel::dns), QStringLiteral("DNS queries"));
  EXPECT_EQ(label(DnsQueryInitiator::proxy), QStringLiteral("Proxies"));
  EXPECT_EQ(label(ConnectionFailureKind::dns), QStringLiteral("DNS failed"));
  EXPECT_EQ(label(ConnectionEndReason::core), QStringLiteral("Closed by the Core"));
  // This reason has no label, and the result is an empty optional, not an empty text. A caller has
  // to deal with the missing value before showing anything.
  EXPECT_EQ(label(ConnectionEndReason::failed), std::nullopt);
  EXPECT_EQ(label(UpdateChannel::pre), QStringLiteral("Prerelease"));
  EXPECT_EQ(label(HotAction::copyEnv), QStringLiteral("Copy environment variables"));
  EXPECT_EQ(label(ColorStyle::monochrome), QStringLiteral("Monochrome"));
  EXPECT_EQ(label(RestoreStrategy::override), QStringLiteral("Override"));
  EXPECT_EQ(label(ProxyCardType::compact), QStringLiteral("Compact"));
  EXPECT_EQ(label(ProxiesType::list), QStringLiteral("List"));
  // The label belongs to the whole locale, not to its language: plain zh has a name, while zh with
  // the region CN has none here and is shown by its identifier, zh_CN.
  EXPECT_EQ(label(Locale{QStringLiteral("zh"), {}, {}}), QStringLiteral("Simplified Chinese"));
  EXPECT_EQ(label(Locale{QStringLiteral("zh"), {}, QStringLiteral("CN")}), QStringLiteral("zh_CN"));
  EXPECT_EQ(title(RecordFacetKind::level), QStringLiteral("Filter"));
  EXPECT_EQ(title(RecordFacetKind::cache), std::nullopt);
}

// Labels and the models' descriptions follow the current locale, whatever view shows them.
TEST_F(Labels, FollowTheCurrentLocale) {
  // The call both makes French current and returns its table. Expected texts come from that table,
  // so a reworded translation does not break the test. The region CA has no table of its own and
  // does not prevent the French one from being used.
  const AppLocalizations fr = loadAppLocalizations(Locale{QStringLiteral("fr"), {}, QStringLiteral("CA")});
  EXPECT_EQ(label(Mode::global), fr.global());
  EXPECT_EQ(getDesc(RuleAction::DOMAIN), fr.ruleActionDomainDesc());
  EXPECT_EQ(getMessage(RulePayloadError::dscpRange), fr.invalidDscpContent());
  // A table that is not translated yet may still hold the English text, so the two are required to
  // differ only once French counts as translated.
  if (l10n::isTranslated(l10n::Language::fr)) {
    EXPECT_NE(getDesc(RuleAction::DOMAIN), QStringLiteral("Match the full domain"));
  }
  // The same getDesc call must now answer in English, which would fail if the French text had been
  // kept from the first call.
  loadAppLocalizations(Locale{QStringLiteral("en"), {}, {}});
  EXPECT_EQ(getDesc(RuleAction::DOMAIN), QStringLiteral("Match the full domain"));
  EXPECT_EQ(getMessage(RulePayloadError::network), QStringLiteral("Only tcp or udp is supported"));
}

// A default filter's stored English label is shown in the current language and stays stored as
// it is; a label of the user's own, even one that reads like a default, is shown as written.
TEST_F(Labels, DefaultFilterNamesInTheCurrentLanguage) {
  // Each row loads a language, passes the stored label and expects the shown one. In Russian,
  // "Remaining Traffic" is translated, but "hong kong" comes back unchanged because the match with
  // a default label is case-sensitive.
  const struct {
    const char* language;
    const char* stored;
    const char* shown;
  } cases[] = {
      {"en", "Hong Kong", "Hong Kong"},
      {"en", "Website & Notices", "Website & Notices"},
      {"fr", "United States", "États-Unis"},
      {"ru", "Remaining Traffic", "Остаток трафика"},
      {"ja", "Expiry Date", "有効期限"},
      {"zh", "Traffic Reset", "流量重置"},
      {"ru", "My nodes", "My nodes"},
      {"ru", "hong kong", "hong kong"},  // not the stored default: the user's own
  };
  for (const auto& c : cases) {
    loadAppLocalizations(Locale{QString::fromLatin1(c.language), {}, {}});
    EXPECT_EQ(shownFilterLabel(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.language << " " << c.stored;
  }
  // Every default filter has a name of its own in every language.
  for (int i = 0; i < l10n::kLanguageCount; ++i) {
    loadAppLocalizations(Locale{l10n::languageCode(l10n::Language(i)), {}, {}});
    // A set drops duplicates: if two default filters had the same translation in one language, it
    // would hold fewer names than the list has filters.
    QSet<QString> names;
    for (const Filter& f : defaultFilters()) names.insert(shownFilterLabel(f.label));
    EXPECT_EQ(names.size(), defaultFilters().size()) << l10n::languageCode(l10n::Language(i)).toStdString();
  }
  // Checked after the loop has gone through every language, so it also shows that translating a
  // name for display does not write it back into the filter.
  EXPECT_EQ(defaultFilters().first().label, QStringLiteral("Hong Kong")) << "the stored label stays English";
}

TEST_F(Labels, NetworkWordingOfTheTableMatchesTheEnglishDefaults) {
  const NetworkMessages& english = englishNetworkMessages();
  // The network messages exist twice, as built-in English defaults and in the localisation table.
  // Rewording one without the other fails here. The table is built directly from the English
  // class, so the current locale plays no part.
  const LocalizedNetworkMessages table(AppLocalizationsEn{});
  EXPECT_EQ(table.networkTimeoutError(), english.networkTimeoutError());
  EXPECT_EQ(table.networkHostLookupError(), english.networkHostLookupError());
  EXPECT_EQ(table.networkConnectionError(), english.networkConnectionError());
  EXPECT_EQ(table.networkTlsError(), english.networkTlsError());
  EXPECT_EQ(table.networkCancelledError(), english.networkCancelledError());
  EXPECT_EQ(table.networkRequestFailed(QStringLiteral("x")), english.networkRequestFailed(QStringLiteral("x")));
  EXPECT_EQ(table.unknownNetworkError(), english.unknownNetworkError());
  EXPECT_EQ(table.networkAccessDeniedError(403), english.networkAccessDeniedError(403));
  EXPECT_EQ(table.networkNotFoundError(404), english.networkNotFoundError(404));
  EXPECT_EQ(table.networkRateLimitedError(), english.networkRateLimitedError());
  EXPECT_EQ(table.networkServerError(503), english.networkServerError(503));
  EXPECT_EQ(table.networkBadResponseError(400), english.networkBadResponseError(400));
}

// Wraps the exception in a pointer so that different exception types fit in one table of cases.
// Code and message are read as Latin-1, so they should stay plain ASCII.
std::exception_ptr coreFailure(const char* code, const char* message, Json details = Json()) {
  return std::make_exception_ptr(
      CoreMethodException(QString::fromLatin1(code), QString::fromLatin1(message), std::move(details)));
}

TEST_F(Labels, UserFacingErrorTexts) {
  const AppLocalizations en = AppLocalizationsEn();
  // Some core codes replace the message with a fixed tip: rule_set_mixed never shows "mixed".
  // Others, such as rule_set_unreadable and config_rejected, pass the message through, because it
  // says which line is wrong. An ordinary runtime_error shows its own text.
  const struct {
    std::exception_ptr error;
    QString expected;
  } cases[] = {
      {coreFailure("rule_set_mixed", "mixed"), en.ruleSetMixedTip()},
      {coreFailure("rule_set_empty", "empty"), en.ruleSetEmptyTip()},
      {coreFailure("rule_set_invalid", "bad"), en.ruleSetInvalidTip()},
      {coreFailure("rule_set_unreadable", "rule set \"r\": line 3: an entry must be a text"),
       QStringLiteral("rule set \"r\": line 3: an entry must be a text")},
      {std::make_exception_ptr(MitmModuleTooLargeException(5'000'000)), en.mitmModuleTooLarge()},
      {coreFailure("config_rejected", "line 3: bad key"), QStringLiteral("line 3: bad key")},
      {std::make_exception_ptr(AgeSecretKeyRequiredException()), en.ageSecretKeyRequiredTip()},
      {std::make_exception_ptr(ReleaseNotVerifiedException(QStringLiteral("setup.exe"))), en.updateNotVerified()},
      {std::make_exception_ptr(MessageException(QStringLiteral("Plain words"))), QStringLiteral("Plain words")},
      {std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("boom")},
  };
  for (const auto& c : cases) EXPECT_EQ(userFacingErrorMessage(c.error, en), c.expected);
  // Here the details decide: statusCode 404 selects the not-found wording, and the message
  // "status" is not shown.
  EXPECT_EQ(userFacingErrorMessage(coreFailure("request_bad_response", "status", Json{{"statusCode", 404}}), en),
            en.networkNotFoundError(404));
}

TEST_F(Labels, SessionLostAndDelayTexts) {
  const AppLocalizations en = AppLocalizationsEn();
  // A null exception pointer and an exception with an empty text give the same general message, so
  // no sentence ends in a bare colon. Only a non-empty reason is appended.
  EXPECT_EQ(coreSessionLostMessage(std::exception_ptr(), en), en.coreStoppedDesc());
  EXPECT_EQ(coreSessionLostMessage(std::make_exception_ptr(MessageException(QString())), en), en.coreStoppedDesc());
  EXPECT_EQ(coreSessionLostMessage(std::make_exception_ptr(MessageException(QStringLiteral("pipe closed"))), en),
            QStringLiteral("The app lost its connection to the core: pipe closed"));
  // Only -1 reads as a timeout. Both 0 and another negative value, -2, give the general failure
  // text.
  EXPECT_EQ(delayFailureText(-1, en), en.timeout());
  EXPECT_EQ(delayFailureText(0, en), en.delayFailed());
  EXPECT_EQ(delayFailureText(-2, en), en.delayFailed());
}

TEST_F(Labels, SmartAppControlStates) {
  EXPECT_EQ(smartAppControlStateOf(1), SmartAppControlState::on);
  EXPECT_EQ(smartAppControlStateOf(2), SmartAppControlState::evaluation);
  EXPECT_EQ(smartAppControlStateOf(0), SmartAppControlState::off);
  // A missing value is kept apart from 0: it gives unknown, while 0 gives off.
  EXPECT_EQ(smartAppControlStateOf(std::nullopt), SmartAppControlState::unknown);
  // An ordinary error is not taken for a blocked launch, and the answer is then an empty optional,
  // not an empty message.
  EXPECT_EQ(coreLaunchBlockedMessage(std::make_exception_ptr(std::runtime_error("x")), AppLocalizationsEn()),
            std::nullopt);
}

}  // namespace
}  // namespace ov
