// The disclaimer: the reading form from the tools page, the consent form at start-up with its
// answers (Agree, Exit, a page closed without an answer, the window closed), its two layouts
// following the view mode while open, the start-up asking with it, and its pictures.
#include "app/features/disclaimer/ui/disclaimer_view.h"

#include "app/common/ui/dialogs.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/manager/bootstrap.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/manager/recording_services.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

#include <QCoro/QCoroTask>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// The English titles in page order. The number shown beside a title is its index here plus one.
const QStringList kTermTitles{u"Nature of the software"_s, u"About use"_s, u"Data collection and privacy"_s,
                              u"Open-source license"_s, u"No warranty"_s, u"Relation to the open-source license"_s};

// Puts the consent form over a bare home page and drives it by the names of its buttons. A test
// asks first, acts through press or the pointer, and then reads the future that ask returned;
// settle runs between the steps so that page transitions have ended before anything is measured.
class DisclaimerViewTest : public ToolsFixture {
 protected:
  // An empty home page of that size with the consent form asked for over it.
  tk::Future<bool> ask(QSizeF size, tk::Brightness brightness = tk::Brightness::light,
                       std::optional<tk::Future<tk::Unit>> windowClosed = std::nullopt) {
    // The home page must be mounted before the request: without a root navigator the request
    // answers false at once and shows no page.
    mount(tk::make<tk::SizedBox>(std::nullopt, std::nullopt), size, brightness);
    tk::Future<bool> answer = requestDisclaimerConsent(std::move(windowClosed));
    // The page has finished coming in before the caller gets the future, so rectangles read right
    // after ask are final ones.
    settle();
    return answer;
  }
  void settle() {
    // The fixture's clock and the tester's frames are moved separately, so both get the same
    // second; what is still animating then runs to its end.
    clock.advance(std::chrono::seconds(1));
    tester.pump(std::chrono::milliseconds(1000));
    tester.pumpAndSettle();
  }
  bool press(const QString& name) {
    // False means that nothing of that name could be tapped, and no time has passed in that case.
    if (!probe.tap(name)) return false;
    settle();
    return true;
  }
  QRectF rectOf(const QString& name) {
    const auto node = probe.named(name);
    // A name not found gives an empty rectangle at the origin instead of a failure here.
    return node ? node->rect : QRectF();
  }
  bool scaffoldShown() { return tester.findWidget<Scaffold>() != nullptr; }
  // How many texts read exactly `text`.
  int textsReading(const QString& text) {
    // Compares the whole data of each Text widget, so a longer text that merely contains the words
    // is not counted.
    return int(tester.findAll([&](tk::Element& e) {
                       const auto* t = dynamic_cast<const tk::Text*>(&e.widget());
                       return t && t->data == text;
                     }).size());
  }
};

TEST_F(DisclaimerViewTest, ReadFromTheToolsPageItIsAPageOfTheSixTermsWithoutTheConsentBar) {
  // Mounted directly, not through requestDisclaimerConsent, so there is nobody waiting for an
  // answer. The view is tall to give all six terms room.
  mount(tk::make<DisclaimerView>(), {1000, 3000});
  EXPECT_EQ(frontTitle(), u"Disclaimer"_s);
  EXPECT_EQ(shownInOrder(kTermTitles), kTermTitles);
  EXPECT_TRUE(probe.showsText(u"Read these notes before using Ostrel Veltra."_s)) << probe.describe();
  EXPECT_FALSE(probe.shows(u"Agree"_s));
  EXPECT_FALSE(probe.shows(u"Exit"_s));
  // The introduction above the terms, each term's number beside its title.
  EXPECT_LT(textTop(u"Read these notes before using Ostrel Veltra. Select Agree to continue or Exit to leave."_s),
            textTop(kTermTitles.first()));
  // A number and its title count as one row when their tops differ by at most 8: number 1 goes
  // with the first title, number 6 with the last.
  for (int n = 1; n <= 6; ++n) EXPECT_NEAR(textTop(QString::number(n)), textTop(kTermTitles[n - 1]), 8) << n;
}

TEST_F(DisclaimerViewTest, TheConsentFormAnswersTrueOnlyForAgree) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool answer;
  };
  // A failed ASSERT inside a lambda leaves only the lambda. The check for a completed answer after
  // act() is what then stops the test.
  const Case cases[] = {
      {"Agree", [this] { ASSERT_TRUE(press(u"Agree"_s)) << probe.describe(); }, true},
      {"Exit", [this] { ASSERT_TRUE(press(u"Exit"_s)) << probe.describe(); }, false},
      {"closed without an answer", [this] { back(); }, false},
  };
  // Both layouts have to give the same answers, so the three cases run once wide and once compact,
  // each on a freshly mounted page.
  for (const double width : {1000.0, 400.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(int(width)) + " wide: " + c.name);
      const tk::Future<bool> answer = ask({width, 700});
      EXPECT_FALSE(answer.isCompleted());
      EXPECT_TRUE(probe.shows(u"Agree"_s) && probe.shows(u"Exit"_s)) << probe.describe();
      c.act();
      // Completion is asserted before value() is read, as there is no value to read until then.
      ASSERT_TRUE(answer.isCompleted());
      EXPECT_EQ(answer.value(), c.answer);
      EXPECT_FALSE(probe.shows(u"Agree"_s)) << "the page has gone";
    }
  }
}

TEST_F(DisclaimerViewTest, AgreePressedTwiceWhileThePageLeavesClosesOnlyThePage) {
  const tk::Future<bool> answer = ask({1000, 700});
  // The place is taken once, beforehand: the second tap follows without settling in between, while
  // the page is on its way out, and must not close another route.
  const QPointF agree = rectOf(u"Agree"_s).center();
  pointer.tap(agree);
  pointer.tap(agree);
  settle();
  EXPECT_EQ(answer.value(), true);
  // The home page below is still there.
  EXPECT_TRUE(tavik::rootNavigatorKey()->currentContext() != nullptr);
  // Nothing left to pop means the home page is the only route, so the form was closed exactly
  // once.
  EXPECT_FALSE(tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->canPop());
}

TEST_F(DisclaimerViewTest, TheWindowClosedWhileThePageIsShownIsARefusal) {
  // Stands in for the window's closing: the test completes it by hand at the moment it wants.
  tk::Completer<tk::Unit> closed;
  const tk::Future<bool> answer = ask({1000, 700}, tk::Brightness::light, closed.future());
  EXPECT_FALSE(answer.isCompleted());
  closed.complete();
  // Nothing is pumped after complete(), so the refusal must arrive with the closing itself and not
  // wait for a frame or for the page to leave.
  ASSERT_TRUE(answer.isCompleted());
  EXPECT_EQ(answer.value(), false);
  // The page answering later changes nothing.
  ASSERT_TRUE(press(u"Agree"_s));
  // The page was still up and Agree could be pressed, yet the first answer stands.
  EXPECT_EQ(answer.value(), false);
}

TEST_F(DisclaimerViewTest, WithoutARootNavigatorThereIsNoConsent) {
  // Pumped without mount(), which leaves the tree without a navigator to show the page on. The
  // answer has to be an immediate refusal; a future left open would keep its caller waiting.
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  const tk::Future<bool> answer = requestDisclaimerConsent();
  ASSERT_TRUE(answer.isCompleted());
  EXPECT_EQ(answer.value(), false);
}

TEST_F(DisclaimerViewTest, WideningPastTheMobileViewTurnsTheHalfWidthButtonsIntoTheRightAlignedPair) {
  // The returned future is dropped, as only the layout matters here.
  ask({400, 800});
  // Compact: the title in the page's bar, Exit and Agree side by side across the width.
  EXPECT_TRUE(scaffoldShown());
  EXPECT_EQ(frontTitle(), u"Disclaimer"_s);
  QRectF exit = rectOf(u"Exit"_s), agree = rectOf(u"Agree"_s);
  EXPECT_LT(exit.right(), agree.left());
  // Equal widths with a margin of 16 at either side: in a view of 400, Exit starts at 16 and Agree
  // ends at 384.
  EXPECT_NEAR(exit.width(), agree.width(), 1);
  EXPECT_NEAR(exit.left(), 16, 1);
  EXPECT_NEAR(agree.right(), 400 - 16, 1);
  const double barTop = agree.top();
  EXPECT_GT(barTop, 700) << "the bar stands at the foot of the window";

  // Only the view's size changes. The page is not mounted again, so the open form itself has to
  // change its layout.
  setViewSize({1000, 800});
  settle();
  // Wide: no scaffold, the title heads the list, both buttons at the end of a centred band of
  // 720 plus the margins.
  EXPECT_FALSE(scaffoldShown());
  // Exactly one: the title moved into the list and no bar repeats it.
  EXPECT_EQ(textsReading(u"Disclaimer"_s), 1);
  EXPECT_LT(textTop(u"Disclaimer"_s), textTop(kTermTitles.first()));
  exit = rectOf(u"Exit"_s);
  agree = rectOf(u"Agree"_s);
  EXPECT_LT(exit.right(), agree.left());
  EXPECT_LT(agree.width(), 200);
  // The band is 720 + 48 = 768 wide and centred in 1000, so it ends at (1000 + 768) / 2 = 884;
  // less the margin of 24, Agree ends at 860.
  const double bandRight = (1000 + 720 + 2 * 24) / 2.0 - 24;
  EXPECT_NEAR(agree.right(), bandRight, 1);
  EXPECT_GT(agree.top(), 700);

  // And back.
  setViewSize({400, 800});
  settle();
  EXPECT_TRUE(scaffoldShown());
  EXPECT_NEAR(rectOf(u"Agree"_s).right(), 400 - 16, 1);
}

TEST_F(DisclaimerViewTest, TheBarStaysInViewWhileTheTermsScroll) {
  ask({1000, 500});
  const QRectF before = rectOf(u"Agree"_s);
  const double lastTitle = textTop(kTermTitles.last());
  // A precondition: with every term already in view the drag would have nothing to scroll.
  EXPECT_GT(lastTitle, 500) << "the last term lies below the view";
  pointer.drag(QPointF(500, 300), QPointF(0, -900));
  settle();
  EXPECT_LT(textTop(kTermTitles.last()), lastTitle);
  // Compared exactly, without tolerance: the buttons must not move with the terms at all.
  EXPECT_EQ(rectOf(u"Agree"_s), before);
}

TEST_F(DisclaimerViewTest, AContentIsOneParagraphPerBlankLineSeparatedPiece) {
  const struct {
    QString content;
    QStringList shown;
  } cases[] = {
      {u"No blank line here.\nOnly a line break."_s, {u"No blank line here.\nOnly a line break."_s}},
      {u"First.\n\nSecond."_s, {u"First."_s, u"Second."_s}},
  };
  for (const auto& c : cases) {
    // The paragraph widget is mounted alone, so the Text widgets found in the tree are its
    // paragraphs, and their order is compared too.
    mount(tk::make<_TermParagraphs>(c.content), {600, 400});
    QStringList shown;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const tk::Text*>(&x.widget()) != nullptr; }))
      shown.append(static_cast<const tk::Text&>(e->widget()).data);
    EXPECT_EQ(shown, c.shown);
  }
}

// The start-up asking with the real page: Exit and a page closed without an answer end the
// program through the exit that saves the settings, record nothing and start no core; Agree
// records the consent and the start goes on.
TEST_F(DisclaimerViewTest, TheStartUpExitsOnARefusalOrAClosedPageAndRecordsNothing) {
  const struct {
    const char* name;
    std::function<void()> act;
    bool agreed;
  } cases[] = {
      {"Exit", [this] { ASSERT_TRUE(press(u"Exit"_s)); }, false},
      {"closed", [this] { back(); }, false},
      {"Agree", [this] { ASSERT_TRUE(press(u"Agree"_s)); }, true},
  };
  // Removed for the whole process and not put back, so tests running later in it see the variable
  // unset as well.
  qunsetenv("HARBEX_ACCEPT_DISCLAIMER");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home page for each case, mounted before the start-up runs, since the form needs the
    // root navigator to appear on.
    mount(tk::make<tk::SizedBox>(std::nullopt, std::nullopt), {1000, 700});
    RecordingServices services;
    // The lambda captures nothing; the shared future is a local of the coroutine, so it lives on
    // while the coroutine is suspended.
    services.askDisclaimer = []() -> QCoro::Task<bool> {
      const SharedFuture<bool> answer = awaitable(requestDisclaimerConsent());
      co_return co_await answer;
    };
    // One recorder serves as both arguments, so a single list holds the steps of the whole start.
    Bootstrap boot(services, services);
    // A QCoro task starts running when called, up to its first suspension. It is kept in a
    // variable so that its readiness can be checked before and after the answer.
    QCoro::Task<void> attaching = boot.attach();
    settle();
    ASSERT_FALSE(attaching.isReady()) << "the start waits on the page";
    EXPECT_FALSE(services.steps.contains("startCore"));
    c.act();
    ASSERT_TRUE(attaching.isReady());
    EXPECT_EQ(services.steps.contains("recordDisclaimerAccepted"), c.agreed);
    EXPECT_EQ(services.steps.contains("startCore"), c.agreed);
    // Empty when no exit was asked for; true when the exit was the one that saves the settings.
    // Agree must leave it empty, both refusals must give true.
    EXPECT_EQ(services.exitSaved, c.agreed ? std::nullopt : std::optional<bool>(true));
  }
  // This flag is global, so it is put back by hand after the last case, in which the start went
  // through.
  globalState().isAttached = false;
}

TEST_F(DisclaimerViewTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    // Per brightness two consent pictures and then one of the reading form, six in all, named for
    // instance "consent_wide_dark" and "disclaimer_light".
    for (const auto& [size, form] : {std::pair{QSizeF(400, 860), "compact"}, std::pair{QSizeF(1000, 700), "wide"}}) {
      const bool dark = b == tk::Brightness::dark;
      ask(size, b);
      tavik::expectMatchesReference(tester.render(), (std::string("consent_") + form + (dark ? "_dark" : "_light")).c_str());
    }
    mount(tk::make<DisclaimerView>(), {400, 860}, b);
    tavik::expectMatchesReference(tester.render(), (std::string("disclaimer_") + (b == tk::Brightness::dark ? "dark" : "light")).c_str());
  }
}

}  // namespace
}  // namespace ov::testing
