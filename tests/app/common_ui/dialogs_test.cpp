#include "app/common/ui/dialogs.h"

#include "app/common/ui/failure_details_sheet.h"
#include "app/common/ui/import_question.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "tests/app/common_ui/dialogs_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

#include <QCoreApplication>

namespace ov::testing {
namespace {

using Answer = std::optional<bool>;

class DialogsTest : public DialogsFixture {
 protected:
  void SetUp() override { mount(); }
  // Outside every dialog: the top left corner of the view lies on the scrim.
  static constexpr QPointF kScrim{4, 4};
};

TEST_F(DialogsTest, AMessageShowsTipCancelAndConfirmAndAnswersByHowItCloses) {
  struct Case {
    const char* press;  // null: the scrim
    Answer answer;
  } cases[] = {
      {nullptr, std::nullopt},
      {"Cancel", false},
      {"Confirm", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press ? c.press : "scrim");
    auto answer = service->showMessage(QStringLiteral("Delete the profile?"));
    tester.pumpAndSettle();
    EXPECT_TRUE(shows(QStringLiteral("Tip")));
    EXPECT_TRUE(showsText(QStringLiteral("Delete the profile?")));
    EXPECT_TRUE(shows(QStringLiteral("Cancel")));
    EXPECT_TRUE(shows(QStringLiteral("Confirm")));
    if (c.press)
      ASSERT_TRUE(tap(QString::fromUtf8(c.press)));
    else
      tapAt(kScrim);
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_EQ(answer.value(), c.answer);
    EXPECT_FALSE(shows(QStringLiteral("Tip")));
  }
}

TEST_F(DialogsTest, GivenTextsReplaceTheDefaultsAndOnlyConfirmTakesTheDestructiveStyle) {
  MessageOptions options;
  options.title = QStringLiteral("Remove");
  options.confirmText = QStringLiteral("Remove it");
  options.cancelText = QStringLiteral("Keep it");
  options.destructive = true;
  auto answer = service->showMessage(QStringLiteral("The profile goes."), options);
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(QStringLiteral("Remove")));
  EXPECT_FALSE(shows(QStringLiteral("Tip")));
  EXPECT_FALSE(shows(QStringLiteral("Cancel")));
  const auto actions = tester.findAll([](tk::Element& e) { return dynamic_cast<const tavik::_AlertAction*>(&e.widget()) != nullptr; });
  ASSERT_EQ(actions.size(), 2u);
  const auto& keep = static_cast<const tavik::_AlertAction&>(actions[0]->widget());
  const auto& remove = static_cast<const tavik::_AlertAction&>(actions[1]->widget());
  EXPECT_FALSE(keep.destructive);
  EXPECT_TRUE(remove.destructive);
  EXPECT_FALSE(remove.primary);
  ASSERT_TRUE(tap(QStringLiteral("Keep it")));
  EXPECT_EQ(answer.value(), Answer(false));
}

TEST_F(DialogsTest, AnAlertHasOneConfirmAndANonDismissibleOneIgnoresTheScrim) {
  for (const bool dismissible : {true, false}) {
    SCOPED_TRACE(dismissible);
    auto answer = service->showAlert(tk::TextSpan(QStringLiteral("The core stopped.")), QStringLiteral("Core"), dismissible);
    tester.pumpAndSettle();
    EXPECT_TRUE(shows(QStringLiteral("Core")));
    EXPECT_TRUE(shows(QStringLiteral("Confirm")));
    EXPECT_FALSE(shows(QStringLiteral("Cancel")));
    tapAt(kScrim);
    EXPECT_EQ(answer.isCompleted(), dismissible);
    if (dismissible) {
      EXPECT_EQ(answer.value(), std::nullopt);
      continue;
    }
    EXPECT_TRUE(shows(QStringLiteral("Core")));
    ASSERT_TRUE(tap(QStringLiteral("Confirm")));
    EXPECT_EQ(answer.value(), Answer(true));
  }
}

TEST_F(DialogsTest, SaveChangesAsksItsQuestion) {
  auto answer = service->showSaveChanges();
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(QStringLiteral("Tip")));
  EXPECT_TRUE(showsText(QStringLiteral("Save the changes?")));
  ASSERT_TRUE(tap(QStringLiteral("Confirm")));
  EXPECT_EQ(answer.value(), Answer(true));
}

TEST_F(DialogsTest, BannersAndFailuresReachTheRootsBannerHost) {
  ASSERT_NE(banners(), nullptr);
  service->showBanner(QString());
  EXPECT_TRUE(banners()->entries().empty());
  EXPECT_TRUE(banners()->queue().empty());

  struct Case {
    const char* name;
    QList<UpdatingMessage> failures;
    QString text;  // empty: no banner
    bool tappable;
  } cases[] = {
      {"none", {}, QString(), false},
      {"one", {{QStringLiteral("Home"), QStringLiteral("timed out")}}, QStringLiteral("Home: timed out"), false},
      {"three",
       {{QStringLiteral("Home"), QStringLiteral("timed out")},
        {QStringLiteral("Work"), QStringLiteral("not found")},
        {QStringLiteral("Spare"), QStringLiteral("timed out")}},
       QStringLiteral("3 items failed. Tap to view"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mount();  // a fresh host
    service->showFailures(c.failures);
    tester.pump();
    if (c.text.isEmpty()) {
      EXPECT_TRUE(banners()->entries().empty());
      continue;
    }
    ASSERT_EQ(banners()->entries().size(), 1u);
    const tavik::BannerMessage& shown = banners()->entries().front().message;
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.level, tavik::BannerLevel::error);
    EXPECT_EQ(bool(shown.onTap), c.tappable);
  }
}

TEST_F(DialogsTest, TheTapOnSeveralFailuresOpensTheirDetailsGroupedByMessage) {
  service->showFailures({{QStringLiteral("Home"), QStringLiteral("timed out")},
                         {QStringLiteral("Work"), QStringLiteral("not found")},
                         {QStringLiteral("Spare"), QStringLiteral("timed out")}});
  tester.pump();
  ASSERT_EQ(banners()->entries().size(), 1u);
  banners()->entries().front().message.onTap();
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(QStringLiteral("Error details")));
  for (const char* text : {"Home", "Work", "Spare", "timed out", "not found"}) EXPECT_TRUE(showsText(QString::fromUtf8(text))) << text;
  const tk::Element* sheet = tester.findWidget<_FailureDetailsSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(static_cast<const _FailureDetailsSheet&>(sheet->widget()).failures.size(), 3);
}

TEST(FailureGroups, LabelsGroupByMessageInTheOrderEachMessageFirstOccurs) {
  const QList<UpdatingMessage> failures{{"a", "x"}, {"b", "y"}, {"c", "x"}, {"d", "z"}, {"e", "y"}};
  const std::vector<FailureGroup> expected{{"x", {"a", "c"}}, {"y", {"b", "e"}}, {"z", {"d"}}};
  EXPECT_EQ(groupFailures(failures), expected);
  EXPECT_TRUE(groupFailures({}).empty());
}

TEST_F(DialogsTest, AnExternalLinkOpensOnlyAfterGo) {
  struct Case {
    const char* name;
    QString url;
    const char* press;  // null: the scrim
    bool launched;
    bool fails;
  } cases[] = {
      {"cancel", QStringLiteral("https://example.org/a"), "Cancel", false, false},
      {"scrim", QStringLiteral("https://example.org/a"), nullptr, false, false},
      {"go", QStringLiteral("https://example.org/a?b=1"), "Go", true, false},
      {"no uri", QStringLiteral("--help"), "Go", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    launcher->launched.clear();
    const SharedFuture<void> opening = share(service->openUrl(c.url));
    tester.pumpAndSettle();
    EXPECT_TRUE(shows(QStringLiteral("External link")));
    EXPECT_TRUE(showsText(c.url));
    EXPECT_TRUE(shows(QStringLiteral("Go")));
    if (c.press)
      ASSERT_TRUE(tap(QString::fromUtf8(c.press)));
    else
      tapAt(kScrim);
    ASSERT_TRUE(opening.isReady());
    EXPECT_EQ(opening.hasError(), c.fails);
    ASSERT_EQ(launcher->launched.size(), c.launched ? 1 : 0);
    if (c.launched) {
      EXPECT_EQ(launcher->launched.front(), QUrl(c.url));
    }
  }
}

TEST_F(DialogsTest, CopyWritesTheClipboardThenTellsSo) {
  const SharedFuture<void> copying = share(service->copy(QStringLiteral("vless://a@b:1")));
  tester.pump();
  ASSERT_TRUE(copying.isReady());
  EXPECT_FALSE(copying.hasError());
  EXPECT_EQ(clipboard->text(), QStringLiteral("vless://a@b:1"));
  ASSERT_EQ(banners()->entries().size(), 1u);
  EXPECT_EQ(banners()->entries().front().message.text, QStringLiteral("Copied successfully"));
  EXPECT_EQ(banners()->entries().front().message.level, tavik::BannerLevel::info);

  mount();
  Dialogs refusing(std::make_shared<RefusingClipboard>(), launcher);
  const SharedFuture<void> failing = share(refusing.copy(QStringLiteral("x")));
  tester.pump();
  ASSERT_TRUE(failing.isReady());
  EXPECT_TRUE(failing.hasError());
  EXPECT_TRUE(banners()->entries().empty());
}

TEST_F(DialogsTest, TheAgeKeyDialogRefusesABlankKeyAndReturnsAnyOtherAsEntered) {
  auto key = service->showAgeSecretKeyInput();
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(QStringLiteral("Encrypted profile")));
  auto* field = tester.findState<tavik::InputDialogState>();
  ASSERT_NE(field, nullptr);
  field->controller().setText(QStringLiteral("   "));
  ASSERT_TRUE(tap(QStringLiteral("Submit")));
  EXPECT_FALSE(key.isCompleted());
  EXPECT_TRUE(showsText(QStringLiteral("Age secret key cannot be empty")));
  field->controller().setText(QStringLiteral(" AGE-SECRET-KEY-1ABC "));
  ASSERT_TRUE(tap(QStringLiteral("Submit")));
  ASSERT_TRUE(key.isCompleted());
  EXPECT_EQ(key.value(), std::optional<QString>(QStringLiteral(" AGE-SECRET-KEY-1ABC ")));

  auto cancelled = service->showAgeSecretKeyInput();
  tester.pumpAndSettle();
  ASSERT_TRUE(tap(QStringLiteral("Cancel")));
  EXPECT_EQ(cancelled.value(), std::nullopt);
}

TEST_F(DialogsTest, TheUrlInputRefusesEmptyAndNonUrlTexts) {
  auto url = service->showUrlInput(QStringLiteral("Import"));
  tester.pumpAndSettle();
  auto* field = tester.findState<tavik::InputDialogState>();
  ASSERT_NE(field, nullptr);
  for (const auto& [text, error] : {std::pair{QString(), QStringLiteral("Value cannot be empty")},
                                    std::pair{QStringLiteral("not a link"), QStringLiteral("Value must be a URL")}}) {
    field->controller().setText(text);
    ASSERT_TRUE(tap(QStringLiteral("Submit")));
    EXPECT_FALSE(url.isCompleted());
    EXPECT_TRUE(showsText(error)) << error.toStdString();
  }
  field->controller().setText(QStringLiteral("https://example.org/sub"));
  ASSERT_TRUE(tap(QStringLiteral("Submit")));
  EXPECT_EQ(url.value(), std::optional<QString>(QStringLiteral("https://example.org/sub")));
}

TEST_F(DialogsTest, AQrCodeShowsTheCodeAndTipOrOnlyTheTooLongTip) {
  struct Case {
    const char* name;
    QString data;
    bool code;
  } cases[] = {
      {"fits", QStringLiteral("https://example.org/sub?token=abc"), true},
      {"too long for version 40", QString(2332, QLatin1Char('a')), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto closed = service->showQrCode(c.data, QStringLiteral("Scan it."), QStringLiteral("Home"));
    tester.pumpAndSettle();
    EXPECT_TRUE(shows(QStringLiteral("Home")));
    EXPECT_EQ(shows(c.data), c.code) << "the code is an image labelled with its text";
    EXPECT_EQ(showsText(QStringLiteral("Scan it.")), c.code);
    EXPECT_EQ(showsText(QStringLiteral("This link is too long for a QR code. Use Copy link instead.")), !c.code);
    EXPECT_FALSE(shows(QStringLiteral("Confirm")));
    ASSERT_TRUE(tap(QStringLiteral("Close")));
    EXPECT_TRUE(closed.isCompleted());
  }
}

TEST_F(DialogsTest, AHandedOverSubscriptionIsImportedOnlyAfterImportAndTheNewestWaitingLinkIsAskedNext) {
  QList<QUrl> imported;
  ImportQuestion question(service.get(), [&imported](const QUrl& url) { imported.append(url); });
  const QUrl first(QStringLiteral("https://user:secret@a.example/sub?token=hidden"));
  const QUrl second(QStringLiteral("https://b.example/sub")), third(QStringLiteral("https://c.example/sub"));

  // Before the window can show dialogs the link waits.
  question.offer(first);
  tester.pumpAndSettle();
  EXPECT_FALSE(shows(QStringLiteral("Import")));
  question.ready();
  tester.pumpAndSettle();
  EXPECT_TRUE(showsText(QStringLiteral("Import the subscription from https://a.example/sub?")));
  EXPECT_FALSE(showsText(QStringLiteral("secret")));
  EXPECT_FALSE(showsText(QStringLiteral("hidden")));
  EXPECT_TRUE(shows(QStringLiteral("Cancel")));

  // Two more while it is open: only the newest waits.
  question.offer(second);
  question.offer(third);
  EXPECT_EQ(question.waiting(), std::optional<QUrl>(third));
  ASSERT_TRUE(tap(QStringLiteral("Cancel")));
  EXPECT_TRUE(imported.isEmpty());
  EXPECT_TRUE(showsText(QStringLiteral("https://c.example/sub")));
  ASSERT_TRUE(tap(QStringLiteral("Import")));
  EXPECT_EQ(imported, QList<QUrl>{third});
  EXPECT_FALSE(shows(QStringLiteral("Import")));
  EXPECT_EQ(question.waiting(), std::nullopt);
}

// A picture of each dialog in both themes, on a phone-sized view that holds the QR code whole.
TEST_F(DialogsTest, Pictures) {
  tk::MediaQueryData media = tester.mediaData();
  media.size = QSizeF(400, 640);
  tester.setMediaData(media);
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const std::string theme = b == tk::Brightness::dark ? "dark" : "light";
    mount(b);
    service->showMessage(QStringLiteral("Delete the profile \"Home\"?"));
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), ("dialogs_message_" + theme).c_str());
    mount(b);
    service->showAgeSecretKeyInput();
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), ("dialogs_age_key_" + theme).c_str());
    mount(b);
    service->showQrCode(QStringLiteral("https://example.org/sub"), QStringLiteral("Scan it."), QStringLiteral("Home"));
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), ("dialogs_qr_code_" + theme).c_str());
    mount(b);
    service->showFailureDetails({{QStringLiteral("Home"), QStringLiteral("timed out")},
                                 {QStringLiteral("Work"), QStringLiteral("not found")},
                                 {QStringLiteral("Spare"), QStringLiteral("timed out")}});
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), ("dialogs_failure_details_" + theme).c_str());
  }
}

}  // namespace
}  // namespace ov::testing
