// The failure of work a view started under its guard, as the program shows it: through the
// run feedback to the dialogs service, as a banner or an alert, also once the view is gone.

#include "app/common/future.h"
#include "app/common/ui/dialogs_feedback.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "tests/app/common_ui/dialogs_fixture.h"
#include "toolkit/widgets/text.h"

#include <stdexcept>

namespace ov::testing {
namespace {

// Takes the future by value, so the coroutine keeps its own copy and does not depend on the view
// that started it. An error in the future is thrown again by co_await and so becomes the failure
// of this task.
QCoro::Task<int> saving(SharedFuture<int> answer) { co_return co_await answer; }

// Starts a save when it first builds; shows "Saved" when it succeeds.
class SaveView final : public tk::StatefulWidget {
 public:
  SaveView(SharedFuture<int> answer, tavik::GuardOptions options) : answer(std::move(answer)), options(std::move(options)) {}
  SharedFuture<int> answer;
  tavik::GuardOptions options;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SaveViewState final : public tk::State<SaveView> {
 public:
  // Runs once for a mounted state, so a rebuild starts no second save. Success goes through
  // setState because build picks its text from _saved.
  void initState() override {
    _guard.run(saving(widget().answer), [this](int) { setState([this] { _saved = true; }); }, widget().options);
  }
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<tk::Text>(_saved ? QStringLiteral("Saved") : QStringLiteral("Saving")); }

 private:
  bool _saved = false;
  tavik::ViewGuard _guard{this};
};

std::unique_ptr<tk::StateBase> SaveView::createState() const { return std::make_unique<SaveViewState>(); }

class ViewGuardFailureTest : public DialogsFixture {
 protected:
  // The base class is constructed first, so its dialogs service already exists here. A failure
  // travels from the guard to FeedbackWorkFailures, then to the run feedback and on to that
  // service.
  ViewGuardFailureTest() {
    globalState().setFeedback(std::make_shared<DialogsRunFeedback>(service.get()));
    tavik::setWorkFailures(std::make_shared<FeedbackWorkFailures>());
  }
  // Runs before the base class is taken down. The feedback built on its service must be replaced
  // by then, or the global state would keep one that points to a destroyed service.
  ~ViewGuardFailureTest() override {
    tavik::setWorkFailures(nullptr);
    globalState().setFeedback(std::make_shared<LoggedRunFeedback>());
  }
  void mountWith(tk::WidgetRef page) {
    // Drops the tree of the previous case first, so that the shared root navigator key is free and
    // the new app starts with its own navigator and page.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<tk::Center>(std::move(page));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pump();
  }
  // The page's content goes; the root with its banner host and navigator stays.
  void dropPage() { tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pushReplacement(
      std::make_shared<tavik::FadePageRoute>([](tk::BuildContext&) { return tk::make<tk::SizedBox>(1.0, 1.0); })); }
};

TEST_F(ViewGuardFailureTest, AFailingSaveShowsItsMessageAsTheOptionsAsk) {
  struct Case {
    const char* name;
    bool alert;
    bool gone;  // the view left before the save failed
  } cases[] = {{"banner", false, false}, {"banner after the view left", false, true}, {"alert", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Completer<int> answer;
    tavik::GuardOptions options;
    options.alert = c.alert;
    if (c.alert) options.title = QStringLiteral("Save profile");
    mountWith(tk::make<SaveView>(answer.future(), options));
    ASSERT_TRUE(showsText(QStringLiteral("Saving")));
    if (c.gone) {
      dropPage();
      // The page is replaced by a route that fades, so the old view is gone only when the
      // transition has ended. The check that follows makes sure of it before the save fails.
      tester.pumpAndSettle();
      ASSERT_FALSE(showsText(QStringLiteral("Saving")));
    }
    answer.completeError(std::make_exception_ptr(std::runtime_error("disk full")));
    tester.pumpAndSettle();
    EXPECT_FALSE(showsText(QStringLiteral("Saved")));
    if (c.alert) {
      // An alert takes the place of the banner, and the title given in the options appears with
      // the message.
      EXPECT_TRUE(banners()->entries().empty());
      EXPECT_TRUE(showsText(QStringLiteral("disk full")));
      EXPECT_TRUE(showsText(QStringLiteral("Save profile")));
    } else {
      // Exactly one, which also shows that no banner of the previous case is still listed.
      ASSERT_EQ(banners()->entries().size(), 1u);
      EXPECT_EQ(banners()->entries().front().message.text, QStringLiteral("disk full"));
      EXPECT_EQ(banners()->entries().front().message.level, tavik::BannerLevel::error);
    }
  }
}

TEST_F(ViewGuardFailureTest, ASaveThatSucceedsShowsNoMessage) {
  Completer<int> answer;
  mountWith(tk::make<SaveView>(answer.future(), tavik::GuardOptions{}));
  // The value itself does not matter: the view's callback ignores it and only notes that the save
  // ended well.
  answer.complete(1);
  tester.pumpAndSettle();
  EXPECT_TRUE(showsText(QStringLiteral("Saved")));
  EXPECT_TRUE(banners()->entries().empty());
}

}  // namespace
}  // namespace ov::testing
