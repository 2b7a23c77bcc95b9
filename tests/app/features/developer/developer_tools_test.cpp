// The developer page's sample banners and log burst.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/features/developer/developer_tools.h"
#include "app/l10n/locale.h"

namespace ov {
namespace {

TEST(DeveloperTools, FourBannerTextsInLevelOrderWithTheLevelNamesInEveryLanguage) {
  EXPECT_EQ(messageTestTexts(AppLocalizationsEn()),
            QStringList({"info: This is a message.", "success: This is a message.", "warning: This is a message.",
                         "error: This is a message."}));
  const AppLocalizations ja = lookupAppLocalizations(Locale{"ja", {}, {}});
  const QStringList texts = messageTestTexts(ja);
  ASSERT_EQ(texts.size(), 4);
  EXPECT_EQ(texts[3], "error: " + ja.messageTestTip());
}

TEST(DeveloperTools, TheBurstNumbersItsLinesInOrderEachWithARandomTextOfTwentyToTwoHundredCharacters) {
  // Without an argument the burst is 1000 lines long; the last check of this test asks for 3 and
  // gets 3.
  const QList<Log> logs = logBurst();
  ASSERT_EQ(logs.size(), 1000);
  // Anchored at both ends, so nothing may stand around the stamp. Only the shape is checked: a
  // month of 99 would pass.
  const QRegularExpression time(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
  int alphanumerics = 0, ideographs = 0;
  for (qsizetype i = 0; i < logs.size(); ++i) {
    const Log& log = logs[i];
    const QString prefix = QStringLiteral("[%1]").arg(i);
    ASSERT_TRUE(log.payload.startsWith(prefix)) << i << " " << log.payload.toStdString();
    const QString rest = log.payload.mid(prefix.size());
    ASSERT_GE(rest.size(), 20) << i;
    ASSERT_LE(rest.size(), 200) << i;
    for (const QChar c : rest) {
      // QChar's letter test also accepts ideographs, so the limit of 128 keeps the two kinds
      // apart. The count below files whatever is not alphanumeric under ideographs, which holds
      // only because the assertion has refused every other character.
      const bool alphanumeric = c.unicode() < 128 && c.isLetterOrNumber();
      const bool ideograph = c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5;
      ASSERT_TRUE(alphanumeric || ideograph) << i << " U+" << std::hex << int(c.unicode());
      (alphanumeric ? alphanumerics : ideographs) += 1;
    }
    EXPECT_EQ(log.logLevel, LogLevel::info);
    EXPECT_TRUE(time.match(log.dateTime).hasMatch()) << log.dateTime.toStdString();
  }
  // Even chances: over some 110,000 characters neither kind falls far below half.
  EXPECT_GT(alphanumerics, (alphanumerics + ideographs) * 45 / 100);
  // Integer arithmetic: of 110,000 characters more than 49,500 must be ideographs.
  EXPECT_GT(ideographs, (alphanumerics + ideographs) * 45 / 100);
  EXPECT_EQ(logBurst(3).size(), 3);
}

}  // namespace
}  // namespace ov
