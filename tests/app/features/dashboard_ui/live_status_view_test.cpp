// The live status button, its route and the deck of status cards on the fake clock, over fake
// card actions: what the pill says, that "Force restart" asks in the card's band before it
// restarts, that a failed restart reaches the banner host, drags and keys, and the preview.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineF>
#include <QPainter>

#include "app/common/exception.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/live_status_actions.h"
#include "app/features/dashboard/live_status_deck_geometry.h"
#include "app/features/dashboard/ui/live_status_button.h"
#include "app/features/dashboard/ui/live_status_card.h"
#include "app/features/dashboard/ui/live_status_deck.h"
#include "app/features/dashboard/ui/live_status_route.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "app/providers/mitm.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/banners/banner_host.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/focus/hardware_keyboard.h"
#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/key_tester.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/semantics_probe.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

// Drives the live status button, the deck it opens and the cards in it through a widget tester
// whose time moves as the tests pump it. A test writes provider values (core status, update state,
// waiting modules), pumps frames, then reads the outcome from the semantics tree, the deck's state
// or a rendered picture. The fixture puts its own ProviderContainer into the global state, with
// fake card actions whose counters tell which presses got through. That container survives a
// rebuilt widget tree, so a value set earlier in a test stays until it is overwritten.
class WaitingModules final : public ValueNotifier<QList<MitmModule>> {};
// A plain writable source for the modules. SetUp makes mitmModulesToAgreeProvider watch it, so
// setting its value is enough to change what the button and deck see.
const NotifierProvider<WaitingModules> waitingModulesProvider("waitingModulesProvider");

class FakeLiveStatusActions final : public LiveStatusActions {
 public:
  // The counter goes up before the throw, so a refused restart counts as an attempt too. The
  // exception leaves through the coroutine's task and reaches whoever awaits it, not the press
  // itself.
  QCoro::Task<bool> restartCore() override {
    ++restarts;
    if (failure) throw MessageException(*failure);
    co_return true;
  }
  void installUpdate() override { ++installs; }
  void discardUpdate() override { ++discards; }
  void cancelUpdateDownload() override { ++cancels; }
  QCoro::Task<bool> answerMitmModule(const MitmModule&) override { co_return true; }
  int restarts = 0, installs = 0, discards = 0, cancels = 0;
  // Empty means that a restart succeeds. A test that wants a failure sets the text before it
  // presses, since it is read when restartCore runs.
  std::optional<QString> failure;
};

MitmModule waitingModule(qint64 id, const QString& name) {
  MitmModule m;
  m.id = id;
  m.name = name;
  m.scripts = 1;
  return m;
}

class LiveStatusViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globalState().setPackageInfo(PackageInfo{QStringLiteral("OstrelVeltra"), QStringLiteral("1.4.0"), QStringLiteral("1")});
    auto container = std::make_unique<ProviderContainer>(QList<StateOverride>{
        liveStatusActionsProvider.overrideWithValue(std::static_pointer_cast<LiveStatusActions>(actions)),
        mitmModulesToAgreeProvider.overrideWith([](Ref& ref) { return ref.watch(waitingModulesProvider); })});
    // The raw pointer is taken before the move on the next line: afterwards the local unique_ptr
    // is null and the global state is the owner.
    _container = container.get();
    globalState().setContainer(std::move(container));
  }
  // The order matters: the widget tree goes first, while its providers still exist, then focus
  // returns to the root scope because the focus manager is shared by all tests, and the container
  // is dropped last.
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }
  ProviderContainer& container() { return *_container; }
  // Sets the status and lets the button catch up. It ends by settling, so it cannot be used for a
  // connecting core, whose spinner runs without end; that status is set and pumped by hand.
  void core(CoreStatus status) {
    container().notifier(coreStatusProvider).setValue(status);
    tester.pump(milliseconds(1600));  // past the hold of a starting core
    tester.pumpAndSettle();
  }
  // The bar button at the top right of a wide page, or whatever `home` is.
  void show(tk::WidgetRef home, tk::Brightness brightness = tk::Brightness::light) {
    // Replaces whatever an earlier call showed with an empty box, so that the new app is built
    // from scratch and no state of the former tree, such as an open deck, carries over into it.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = std::move(home);
    // The locale is fixed to English whatever the machine uses, because the tests find buttons and
    // cards by their English texts.
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // At the top right as in a bar: 40 px high.
  static tk::WidgetRef topRight(tk::WidgetRef child) {
    return tk::make<tk::Align>(tk::Alignment::topRight(),
                               tk::make<tk::Padding>(tk::EdgeInsets::all(8), tk::make<tk::SizedBox>(std::nullopt, 40.0, std::move(child))));
  }
  void showButton() { show(topRight(tk::make<LiveStatusButton>())); }
  // The deck's position text ("2 of 3"), empty for one card.
  QString deckValue() {
    // A closed deck gives "no deck" and a deck of one card an empty string, so the two cannot be
    // confused. The index counts from 0 and the text from 1: index 1 of three cards reads "2 of
    // 3".
    auto* deck = tester.findState<_LiveStatusDeckState>();
    if (!deck) return QStringLiteral("no deck");
    const auto& m = deck->model();
    return m.count() >= 2 ? QString::number(m.indexOf(m.page()) + 1) + QStringLiteral(" of ") + QString::number(m.count()) : QString();
  }
  // Collects the banners on display and those still queued, so a check does not depend on how far
  // the host has got. Without a host the list is empty.
  QStringList banners() {
    QStringList shown;
    if (auto* host = tester.findState<tavik::BannerHostState>()) {
      for (const auto& e : host->entries()) shown << e.message.text;
      for (const auto& m : host->queue()) shown << m.text;
    }
    return shown;
  }

  // SetUp gives this same object to the provider, so the counters read here are the ones the
  // cards' presses change, and a failure set here reaches the next restart.
  std::shared_ptr<FakeLiveStatusActions> actions = std::make_shared<FakeLiveStatusActions>();
  // Declared before `pointer` and `probe`, which are built from it: members are initialised in the
  // order of declaration. The width of 1280 is also what the tests of the front card's place
  // calculate with.
  tk::ViewTester tester{QSizeF(1280, 720)};
  tk::PointerTester pointer{tester};
  testing::SemanticsProbe probe{tester, pointer};

 private:
  // Not owned. Valid from SetUp until TearDown clears the container in the global state.
  ProviderContainer* _container = nullptr;
};

TEST_F(LiveStatusViewTest, TheButtonSumsUpTheFirstStatus) {
  showButton();
  core(CoreStatus::connected);
  EXPECT_TRUE(probe.shows(QStringLiteral("Live status"))) << probe.describe();
  EXPECT_FALSE(probe.showsText(QStringLiteral("Core stopped")));

  core(CoreStatus::disconnected);
  EXPECT_TRUE(probe.shows(QStringLiteral("Core stopped"))) << "one attention status: no counter\n" << probe.describe();

  container().notifier(updateDownloadStateProvider).setValue(UpdateReady{QStringLiteral("v9.9.9"), QString()});
  // Two modules waiting add one status, not two: the stopped core, the ready update and the
  // consent request make the 3 in the label below.
  container().notifier(waitingModulesProvider).setValue({waitingModule(1, "Ads"), waitingModule(2, "Scripts")});
  tester.pumpAndSettle();
  EXPECT_TRUE(probe.shows(QStringLiteral("Core stopped, 3"))) << probe.describe();

  core(CoreStatus::connected);
  container().notifier(waitingModulesProvider).setValue({});
  // 18874368 / 45088768 is 0.4186, and the label says 41%: the share is cut off, not rounded up to
  // 42%.
  container().notifier(updateDownloadStateProvider).setValue(UpdateDownloading{QStringLiteral("v9.9.9"), 18874368, 45088768});
  tester.pumpAndSettle();
  EXPECT_TRUE(probe.shows(QStringLiteral("Downloading update, 41%"))) << probe.describe();
  // With a total of 0 no share can be worked out, so the label falls back to the amount received:
  // 18874368 bytes are 18 × 1048576, shown as 18MB.
  container().notifier(updateDownloadStateProvider).setValue(UpdateDownloading{QStringLiteral("v9.9.9"), 18874368, 0});
  tester.pumpAndSettle();
  EXPECT_TRUE(probe.shows(QStringLiteral("Downloading update, 18MB"))) << probe.describe();
}

// Under glass bar buttons each status with a container colour tints the glass with it; one
// without keeps the theme's glass; without glass nothing is glass.
TEST_F(LiveStatusViewTest, UnderGlassButtonsTheStatusColourTintsTheGlass) {
  const tavik::ColorScheme scheme = tavik::ThemeData::create()->colorScheme;
  namespace kit = tavik::ColorSchemeExtension;
  // Gives one entry for each glass pane in the tree, so the length of the list is checked along
  // with the colours. A pane's style is compared with the glass tinted in four candidate colours;
  // the entry stays empty when none of them matches, which is how untinted glass appears.
  auto glassTints = [&] {
    QList<std::optional<QColor>> tints;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::LiquidGlass); })) {
      const auto& style = static_cast<const tavik::LiquidGlass&>(e->widget()).style;
      std::optional<QColor> tint;
      for (QColor c : {scheme.errorContainer, kit::successContainer(scheme), kit::warningContainer(scheme), scheme.primary})
        if (style == tavik::LiquidGlassStyle::tinted(scheme, c)) tint = c;
      tints << tint;
    }
    return tints;
  };
  struct Case {
    const char* name;
    CoreStatus core;
    bool modules;
    std::optional<QColor> tint;
  };
  // The second and third cases have the same running core and differ in the waiting module alone,
  // which shows that a request for consent takes the button's colour over from the running core.
  const Case cases[] = {
      {"stopped", CoreStatus::disconnected, false, scheme.errorContainer},
      {"running", CoreStatus::connected, false, kit::successContainer(scheme)},
      {"modules waiting", CoreStatus::connected, true, kit::warningContainer(scheme)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(topRight(tk::make<tavik::TonalButtonTheme>(false, true, tavik::TonalButtonSize::bar, tk::make<LiveStatusButton>())));
    // Written in every round, also when there is nothing to wait for: the container is shared by
    // the rounds, and a module left from an earlier one would change the colour.
    container().notifier(waitingModulesProvider).setValue(c.modules ? QList<MitmModule>{waitingModule(1, "Ads")} : QList<MitmModule>{});
    core(c.core);
    // Compares whole lists, so a second pane or a missing one fails as well as a wrong colour.
    EXPECT_EQ(glassTints(), (QList<std::optional<QColor>>{c.tint}));

    // The same button under the same theme with the second flag off, the flag that decides about
    // glass here. Now no pane may be in the tree at all.
    show(topRight(tk::make<tavik::TonalButtonTheme>(false, false, tavik::TonalButtonSize::bar, tk::make<LiveStatusButton>())));
    core(c.core);
    EXPECT_TRUE(glassTints().isEmpty());
  }
  // Connecting has no container colour: the theme's untinted glass.
  show(topRight(tk::make<tavik::TonalButtonTheme>(false, true, tavik::TonalButtonSize::bar, tk::make<LiveStatusButton>())));
  // The last case left a module waiting; it is removed so that connecting is the status the button
  // sums up.
  container().notifier(waitingModulesProvider).setValue({});
  // Set directly instead of through `core`, whose final settling would wait for the spinner.
  container().notifier(coreStatusProvider).setValue(CoreStatus::connecting);
  tester.pump(milliseconds(1600));
  tester.pump(milliseconds(1000));  // the swap's fade ended; the spinner never settles
  EXPECT_EQ(glassTints(), (QList<std::optional<QColor>>{std::nullopt}));
}

TEST_F(LiveStatusViewTest, ForceRestartAsksInTheBandAndRestartsOnce) {
  showButton();
  core(CoreStatus::connected);
  ASSERT_TRUE(probe.tap(QStringLiteral("Live status")));
  ASSERT_TRUE(probe.showsText(QStringLiteral("Core running"))) << probe.describe();

  ASSERT_TRUE(probe.tap(QStringLiteral("Force restart")));
  EXPECT_EQ(actions->restarts, 0) << "the first press only asks";
  EXPECT_TRUE(probe.showsText(QStringLiteral("Force restart the core?"))) << probe.describe();
  EXPECT_FALSE(probe.tree().find([](const tk::SemanticsNode& n) { return n.isDialog; })) << "the band asks, not a dialog";
  EXPECT_FALSE(probe.shows(QStringLiteral("Force restart"))) << "the own side is hidden from readers while asking";

  // Cancelling leaves the counter at 0 and brings the card's own side back, so the question can be
  // asked a second time below.
  ASSERT_TRUE(probe.tap(QStringLiteral("Cancel")));
  EXPECT_EQ(actions->restarts, 0);
  EXPECT_TRUE(probe.shows(QStringLiteral("Force restart"))) << probe.describe();

  ASSERT_TRUE(probe.tap(QStringLiteral("Force restart")));
  // "Restart" is the answer inside the band and the press that reaches the actions. The count of
  // exactly 1 covers both rounds, the cancelled one included.
  ASSERT_TRUE(probe.tap(QStringLiteral("Restart")));
  EXPECT_EQ(actions->restarts, 1);
  EXPECT_TRUE(probe.shows(QStringLiteral("Force restart"))) << "the card turns back";
  EXPECT_FALSE(probe.showsText(QStringLiteral("Force restart the core?")));
}

// The open deck keeps the page under it from readers as its barrier keeps it from the pointer:
// the page's button leaves the tree until the deck closes.
TEST_F(LiveStatusViewTest, WhileTheDeckIsOpenThePageUnderItIsOutOfTheTree) {
  // Counts presses of the page's own button. It has to be 0 at the end, so closing the deck must
  // not press what lies beneath.
  int pressed = 0;
  show(tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
      tk::make<tk::Center>(tk::make<tavik::TextButton>([&pressed] { ++pressed; }, tk::make<tk::Text>(QStringLiteral("Under the deck")))),
      topRight(tk::make<LiveStatusButton>())}));
  core(CoreStatus::disconnected);
  ASSERT_TRUE(probe.shows(QStringLiteral("Under the deck"))) << probe.describe();
  ASSERT_TRUE(probe.tap(QStringLiteral("Core stopped")));
  ASSERT_TRUE(probe.shows(QStringLiteral("Restart core"))) << probe.describe();
  EXPECT_FALSE(probe.shows(QStringLiteral("Under the deck"))) << probe.describe();
  // The barrier is looked up by its label and closed through its semantic action, the way a screen
  // reader does it, not with a pointer. The node is held by value, so it can be checked before it
  // is used.
  const std::optional<tk::SemanticsNode> barrier = probe.named(QStringLiteral("Close"));
  ASSERT_TRUE(barrier && barrier->onTap);
  barrier->onTap();
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.findState<_LiveStatusDeckState>());
  EXPECT_TRUE(probe.shows(QStringLiteral("Under the deck"))) << probe.describe();
  EXPECT_EQ(pressed, 0);
}

TEST_F(LiveStatusViewTest, AFailedRestartShowsItsTextAsAnErrorBanner) {
  showButton();
  core(CoreStatus::disconnected);
  actions->failure = QStringLiteral("The core refused to start");
  ASSERT_TRUE(probe.tap(QStringLiteral("Core stopped")));
  ASSERT_TRUE(probe.tap(QStringLiteral("Restart core"))) << probe.describe();
  // The failure travels from the awaited task to the banner host, which may take turns of the
  // event loop as well as frames. Each round gives one of both, up to 20 rounds or 320 ms of fake
  // time, and the loop ends at the first banner.
  for (int i = 0; i < 20 && banners().isEmpty(); ++i) {
    QCoreApplication::processEvents();
    tester.pump(milliseconds(16));
  }
  EXPECT_EQ(actions->restarts, 1);
  // Exactly one banner with the bare text of the exception: no prefix and no second report of the
  // same failure.
  EXPECT_EQ(banners(), QStringList{QStringLiteral("The core refused to start")});
  auto* host = tester.findState<tavik::BannerHostState>();
  ASSERT_TRUE(host);
  // The banner may be on display or still queued, as in `banners`, so its level is looked for in
  // both places. Emptiness is tested before front() is called.
  const bool error = (!host->entries().empty() && host->entries().front().message.level == tavik::BannerLevel::error) ||
                     (!host->queue().empty() && host->queue().front().level == tavik::BannerLevel::error);
  EXPECT_TRUE(error);
  EXPECT_TRUE(probe.showsText(QStringLiteral("Core stopped"))) << "the card stays";
}

TEST_F(LiveStatusViewTest, AStoppedCoreShowsItsReason) {
  showButton();
  core(CoreStatus::disconnected);
  container().notifier(coreStopReasonProvider).setValue(QStringLiteral("The core exited with code 3"));
  ASSERT_TRUE(probe.tap(QStringLiteral("Core stopped")));
  EXPECT_TRUE(probe.showsText(QStringLiteral("The core exited with code 3"))) << probe.describe();
}

TEST_F(LiveStatusViewTest, DragsWheelAndKeysStepTheDeckOneCardAtATime) {
  showButton();
  core(CoreStatus::disconnected);
  container().notifier(updateDownloadStateProvider).setValue(UpdateReady{QStringLiteral("v9.9.9"), QString()});
  container().notifier(waitingModulesProvider).setValue({waitingModule(1, "Ads")});
  tester.pumpAndSettle();
  // Taken before the deck opens, because an open deck removes the page from the semantics tree.
  // Its rect is needed afterwards to check where the front card hangs.
  const std::optional<tk::SemanticsNode> pill = probe.named(QStringLiteral("Core stopped, 3"));
  ASSERT_TRUE(pill) << probe.describe();
  ASSERT_TRUE(probe.tap(QStringLiteral("Core stopped, 3")));
  EXPECT_EQ(deckValue(), QStringLiteral("1 of 3"));
  // On a wide window the front card hangs 56 px below the pill, 40 px from the right edge.
  const QRectF front = tester.findState<_LiveStatusDeckState>()->widget().frontRect;
  EXPECT_DOUBLE_EQ(front.top(), pill->rect.bottom() + 56);
  EXPECT_DOUBLE_EQ(front.right(), 1280 - 40);
  const tk::SemanticsNode* deck = nullptr;
  // The probe returns the tree by value and `find` returns a pointer into it, so the tree is kept
  // in a local for as long as `deck` is used.
  const tk::SemanticsNode tree = probe.tree();
  deck = tree.find([](const tk::SemanticsNode& n) { return n.value == QStringLiteral("1 of 3"); });
  ASSERT_TRUE(deck) << probe.describe();

  // A long slow drag down, from the front card's picture, moves by one card only.
  const QPointF hero = front.topLeft() + QPointF(160, 60);
  pointer.down(hero);
  // 25 moves of 20 px add up to 500 px in 400 ms, more than the height of a card, and still count
  // as one step.
  for (int i = 1; i <= 25; ++i) {
    tester.pump(milliseconds(16));
    pointer.moveTo(hero + QPointF(0, 20.0 * i));
  }
  tester.pump(milliseconds(300));  // still before releasing: no fling
  pointer.up();
  tester.pumpAndSettle();
  EXPECT_EQ(deckValue(), QStringLiteral("2 of 3"));
  // The second card is the update's: behind a stopped core the ready update comes before the
  // waiting modules.
  EXPECT_TRUE(probe.shows(QStringLiteral("Install update"))) << probe.describe();

  constexpr quint32 kArrowDown = 0x70051, kArrowUp = 0x70052;  // USB HID usages
  tk::KeyTester keys(tester);
  keys.chord({kArrowDown});
  tester.pumpAndSettle();
  EXPECT_EQ(deckValue(), QStringLiteral("3 of 3"));
  // Two presses with no frame between them both count, from 3 over 2 to 1. Keys have no quiet
  // time, unlike the wheel.
  keys.chord({kArrowUp});
  keys.chord({kArrowUp});
  tester.pumpAndSettle();
  EXPECT_EQ(deckValue(), QStringLiteral("1 of 3"));
}

TEST_F(LiveStatusViewTest, WheelTurnsStepOnceAQuietMomentAndNotWhileACardAsks) {
  showButton();
  core(CoreStatus::connected);
  container().notifier(updateDownloadStateProvider).setValue(UpdateReady{QStringLiteral("v9.9.9"), QString()});
  tester.pumpAndSettle();
  ASSERT_TRUE(probe.tap(QStringLiteral("Update ready, 100%"))) << probe.describe();
  const QPointF front = probe.named(QStringLiteral("Install update"))->rect.center() - QPointF(0, 120);
  // Builds the scroll event by hand and stamps it with the tester's clock, so the time between two
  // turns is exactly what the test pumped.
  auto wheel = [&](double dy) {
    tk::PointerEvent e;
    e.type = tk::PointerEventType::scroll;
    e.position = front;
    e.scrollDelta = QPointF(0, dy);
    e.timeStamp = tester.clock().now();
    tk::GestureBinding::instance().handlePointerEvent(e);
  };
  // Four events 300 ms apart: the first and the third move the deck.
  QStringList seen;
  // The turns come at 0, 300, 600 and 900 ms. The one at 600 steps although another came 300 ms
  // before it, so the quiet time runs from the last step and not from the last event. That step
  // goes from the last card to the first: the deck wraps round.
  for (int i = 0; i < 4; ++i) {
    wheel(40);
    tester.pump(milliseconds(300));
    seen << deckValue();
  }
  EXPECT_EQ(seen, (QStringList{"2 of 2", "2 of 2", "1 of 2", "1 of 2"}));
  tester.pumpAndSettle();
  // Waits out the quiet time first, so that the next turn can be refused for its size alone.
  tester.pump(milliseconds(400));
  wheel(0.5);  // below one step
  tester.pumpAndSettle();
  EXPECT_EQ(deckValue(), QStringLiteral("1 of 2"));

  // The running core asks: the wheel does nothing.
  wheel(-40);
  // The turn back was sent right after the tiny one and still steps, so a turn that is too small
  // starts no quiet time.
  tester.pumpAndSettle();
  ASSERT_EQ(deckValue(), QStringLiteral("2 of 2"));
  // The running core's card is the second here, behind the ready update, which is why the deck was
  // turned to it before this press.
  ASSERT_TRUE(probe.tap(QStringLiteral("Force restart")));
  // The quiet time passes again; if the deck now stays where it is, the open question is the
  // reason.
  tester.pump(milliseconds(400));
  wheel(40);
  tester.pumpAndSettle();
  EXPECT_EQ(deckValue(), QStringLiteral("2 of 2"));
  EXPECT_TRUE(probe.showsText(QStringLiteral("Force restart the core?")));
}

TEST_F(LiveStatusViewTest, TheDeckFollowsTheListAndDropsAQuestionThatLostItsKind) {
  showButton();
  core(CoreStatus::connected);
  ASSERT_TRUE(probe.tap(QStringLiteral("Live status")));
  ASSERT_TRUE(probe.tap(QStringLiteral("Force restart")));
  ASSERT_TRUE(probe.showsText(QStringLiteral("Force restart the core?")));
  // The core stops while its card is asking. The question belonged to the running core, so it must
  // go with it and must not turn into one about a stopped core.
  core(CoreStatus::disconnected);
  EXPECT_FALSE(probe.showsText(QStringLiteral("Force restart the core?"))) << probe.describe();
  EXPECT_TRUE(probe.shows(QStringLiteral("Restart core")));
  // Checks the model as well as the text: a question left in the model would go on blocking the
  // wheel.
  EXPECT_FALSE(tester.findState<_LiveStatusDeckState>()->model().isAsking());

  // A status inserted before the front card: the front card stays in front.
  container().notifier(updateDownloadStateProvider).setValue(UpdateReady{QStringLiteral("v9.9.9"), QString()});
  tester.pumpAndSettle();
  EXPECT_EQ(deckValue(), QStringLiteral("1 of 2"));
  EXPECT_TRUE(probe.shows(QStringLiteral("Restart core")));
}

TEST_F(LiveStatusViewTest, ThePreviewShowsTheSixSamplesWhoseActionsDoNothing) {
  // The Builder supplies a context from inside the app, and the press hands it to
  // showLiveStatusPreview.
  show(tk::make<tk::Builder>([](tk::BuildContext& c) -> tk::WidgetRef {
    return tk::make<tk::Center>(tk::make<tavik::TextButton>([&c] { showLiveStatusPreview(c); }, tk::make<tk::Text>(QStringLiteral("Preview"))));
  }));
  ASSERT_TRUE(probe.tap(QStringLiteral("Preview")));
  EXPECT_EQ(deckValue(), QStringLiteral("1 of 6"));
  EXPECT_TRUE(probe.showsText(QStringLiteral("The app lost its connection to the core"))) << probe.describe();
  ASSERT_TRUE(probe.tap(QStringLiteral("Restart core")));
  // The fake actions are still the ones in the container, so a count of 0 shows that the samples'
  // buttons do not lead to them.
  EXPECT_EQ(actions->restarts, 0);
  EXPECT_TRUE(tester.findState<_LiveStatusDeckState>()) << "the deck stays open";
}

TEST(LiveStatusDeckTransform, PerspectiveOfTheStack) {
  EXPECT_TRUE(_transformOf(_poseAt(0)).isIdentity());
  // Depth 1 (−10, −44, −70, tilted 14°, turned 8°): the centre moves by the translation, divided
  // by w = 1 + 0.001 × 70, and the card looks smaller.
  const QTransform behind = _transformOf(_poseAt(1));
  // The origin is the card's centre, which tilting and turning leave in place, so only the shift
  // and the division remain: −10 / 1.07 ≈ −9.346 and −44 / 1.07 ≈ −41.121.
  const QPointF centre = behind.map(QPointF(0, 0));
  EXPECT_NEAR(centre.x(), -10 / 1.07, 1e-3);
  EXPECT_NEAR(centre.y(), -44 / 1.07, 1e-3);
  const QPointF right = behind.map(QPointF(100, 0));
  EXPECT_LT(QLineF(centre, right).length(), 100);
  // The fallen-out card leans towards the viewer: it looks bigger.
  const QTransform fallen = _transformOf(_poseAt(-1));
  EXPECT_GT(QLineF(fallen.map(QPointF(0, 0)), fallen.map(QPointF(100, 0))).length(), 100);
}

TEST_F(LiveStatusViewTest, TheRouteScalesInAboutTheFrontCard) {
  showButton();
  core(CoreStatus::connected);
  const std::optional<tk::SemanticsNode> button = probe.named(QStringLiteral("Live status"));
  ASSERT_TRUE(button);
  // Tapped with the bare pointer and followed by one pump of 100 ms, so that the opening is caught
  // half-way. Settling at this point would run the transition to its end.
  pointer.tap(button->rect.center());
  tester.pump(milliseconds(100));  // mid-way in
  const QRectF front = liveStatusFrontRect(false, QSizeF(1280, 720), {}, button->rect);
  const QPointF expected = alignmentOf(front.center(), QSizeF(1280, 720));
  // Looks for a Transform that has both the expected alignment, within rounding, and a scale above
  // 1. Other transforms in the tree, such as those of the cards, do not pass by chance.
  const tk::Element* scaled = tester.find([&](tk::Element& e) {
    const auto* t = dynamic_cast<const tk::Transform*>(&e.widget());
    return t && t->alignment && std::abs(t->alignment->x - expected.x()) < 1e-9 && std::abs(t->alignment->y - expected.y()) < 1e-9 &&
           t->transform.m11() > 1;
  });
  EXPECT_TRUE(scaled) << "the page scales from above 1 about the front card's centre";
  tester.pumpAndSettle();
  EXPECT_TRUE(probe.showsText(QStringLiteral("Core running")));
}

// The deck of a stopped core, a ready update and modules waiting, light and dark.
TEST_F(LiveStatusViewTest, Pictures) {
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    QList<LiveStatus> statuses{CoreLiveStatus{CoreStatus::disconnected}, UpdateStatus{UpdateReady{QStringLiteral("v9.9.9"), QString()}},
                               MitmConsentStatus{{QStringLiteral("Ads"), QStringLiteral("Scripts"), QStringLiteral("Maps")}}};
    // The deck is shown without button, route or providers, with a front rect chosen by hand. It
    // ends at x 360 and y 430, so the 400 × 460 crop keeps 40 px to its right and 30 px below, and
    // 130 px above for the cards that rise behind it.
    show(tk::make<LiveStatusDeck>(QRectF(40, 130, 320, 300), statuses), brightness);
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render().copy(0, 0, 400, 460), (std::string("live_status_deck_") + tone).c_str());
  }
}

// Every status's face: the six samples of the preview, light and dark.
TEST_F(LiveStatusViewTest, PicturesOfEachCard) {
  tk::MediaQueryData still = tester.mediaData();
  still.disableAnimations = true;  // the starting core's spinner rests
  // Has to come before `show`, so that the cards are built with animations already off.
  tester.setMediaData(still);
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    const QList<LiveStatus> samples = liveStatusSamples();
    std::vector<tk::WidgetRef> rows;
    for (int r = 0; r < 2; ++r) {
      std::vector<tk::WidgetRef> cards;
      for (int i = 0; i < 3; ++i) {
        tk::BoxDecoration backing;
        backing.color = brightness == tk::Brightness::dark ? QColor(0x2b, 0x2a, 0x2e) : QColor(0xff, 0xfb, 0xfe);
        backing.borderRadius = tk::BorderRadius::circular(34);
        // The samples fill the grid row by row: r = 1 and i = 2 give index 5, the last of the six.
        // The card gets no actions and two empty callbacks, as nothing is pressed here.
        cards.push_back(tk::make<tk::SizedBox>(
            320.0, 300.0, tk::make<tk::DecoratedBox>(backing, tk::make<_StatusCard>(samples[r * 3 + i], nullptr, false, [] {}, [] {}))));
      }
      auto row = tk::make<tk::Row>(std::move(cards));
      row->spacing = 8;
      row->mainAxisSize = tk::MainAxisSize::min;
      rows.push_back(row);
    }
    auto grid = tk::make<tk::Column>(std::move(rows));
    grid->spacing = 8;
    grid->mainAxisSize = tk::MainAxisSize::min;
    show(tk::make<tk::Align>(tk::Alignment::topLeft(), grid), brightness);
    // The crop is exactly the grid: 3 × 320 + 2 × 8 = 976 wide and 2 × 300 + 8 = 608 high.
    QImage shot = tester.render().copy(0, 0, 976, 608).convertToFormat(QImage::Format_ARGB32);
    {
      // The starting core's spinner rests at the phase of the run's shared clock: left out.
      QPainter cover(&shot);
      // The square is centred on x 488, the middle of the first row's second card (328 + 160). The
      // painter ends with this block, before the picture is compared.
      cover.fillRect(QRectF(468, 55, 40, 40), Qt::magenta);
    }
    tavik::expectMatchesReference(shot, (std::string("live_status_cards_") + tone).c_str());
  }
}

}  // namespace
}  // namespace ov
