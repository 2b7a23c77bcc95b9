// The live status list derived from the app state, the pill's texts and the review of modules
// waiting for consent.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/common/clock.h"
#include "app/features/dashboard/live_status.h"
#include "app/features/dashboard/live_status_actions.h"
#include "app/providers/app_state.h"
#include "app/providers/core_options.h"
#include "app/providers/mitm.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

// Source of the waiting modules for the tests below. The fixture makes mitmModulesToAgreeProvider
// watch this notifier, so setting a list here reaches both the status list and the review.
class Waiting final : public ValueNotifier<QList<MitmModule>> {};
const NotifierProvider<Waiting> waitingProvider("waitingProvider");

MitmModule module(qint64 id, const QString& name) {
  MitmModule m;
  m.id = id;
  m.name = name;
  m.scripts = 1;
  return m;
}

// The finished alternative of UpdateDownload, shared by the tests so that inputs and expected
// values hold the same version and path.
const UpdateReady kReadyDownload{QStringLiteral("v2.0.0"), QStringLiteral("C:/setup.exe")};

// A core that is stopped or starting leads, followed by the update and then the consent request. A
// connected core moves to the end, so with a download under way the update comes first.
TEST(LiveStatusList, MostUrgentFirstAndTheRunningCoreLast) {
  struct Case {
    const char* name;
    CoreStatus held;
    std::optional<UpdateDownload> download;
    QStringList modules;
    QList<LiveStatus> expected;
  } cases[] = {
      {"all well", CoreStatus::connected, std::nullopt, {}, {CoreLiveStatus{CoreStatus::connected}}},
      {"stopped, ready, two modules", CoreStatus::disconnected, kReadyDownload, {"Ads", "Scripts"},
       {CoreLiveStatus{CoreStatus::disconnected}, UpdateStatus{kReadyDownload}, MitmConsentStatus{{"Ads", "Scripts"}}}},
      {"running with a download", CoreStatus::connected, UpdateDownloading{"v2", 10, 100}, {},
       {UpdateStatus{UpdateDownloading{"v2", 10, 100}}, CoreLiveStatus{CoreStatus::connected}}},
      {"starting, one module", CoreStatus::connecting, std::nullopt, {"Ads"},
       {CoreLiveStatus{CoreStatus::connecting}, MitmConsentStatus{{"Ads"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(liveStatusesOf(c.held, c.download, c.modules), c.expected) << c.name;
}

// A key names the kind of a live status and ignores its content: a core that goes from connecting
// to connected keeps its key, as does a download that turns ready. Samples may repeat a kind, so
// they need keys of their own.
TEST(LiveStatusList, KeysAreKindsForLiveStatusesAndIdsForSamples) {
  using LiveStatusExt::keyOf;
  EXPECT_EQ(keyOf(CoreLiveStatus{CoreStatus::connecting}), keyOf(CoreLiveStatus{CoreStatus::connected}));
  EXPECT_EQ(keyOf(UpdateStatus{kReadyDownload}), keyOf(UpdateStatus{UpdateDownloading{"v", 1, 2}}));
  EXPECT_FALSE(keyOf(UpdateStatus{kReadyDownload}) == keyOf(MitmConsentStatus{{"Ads"}}));

  const QList<LiveStatus> samples = liveStatusSamples();
  // Has to stop the test on failure, because samples[0] and samples[3] are indexed below.
  ASSERT_EQ(samples.size(), 6);
  // Compares each pair once; six samples make 15 pairs.
  for (int i = 0; i < samples.size(); ++i)
    for (int j = i + 1; j < samples.size(); ++j) EXPECT_FALSE(keyOf(samples[i]) == keyOf(samples[j])) << i << " " << j;
  EXPECT_TRUE(LiveStatusExt::isSample(samples[0]));
  EXPECT_EQ(LiveStatusExt::attentionCount(samples), 5);
  // std::get throws when the alternative differs, so this line also pins the fourth sample as an
  // update still downloading.
  const auto& downloading = std::get<UpdateDownloading>(std::get<UpdateStatus>(samples[3]).download);
  // 18 × 1024 × 1024 bytes, and the total below is 43 × 1024 × 1024: the same figures as `known`
  // in the pill test.
  EXPECT_EQ(downloading.received, 18874368);
  EXPECT_EQ(downloading.total, 45088768);
}

// Only two states have something running that the action would cut off: a connected core and an
// unfinished download. The others yield nullopt, which means no question is asked first.
TEST(LiveStatusList, OnlyTheRunningCoreAndADownloadAsk) {
  EXPECT_EQ(liveStatusConfirmOf(CoreLiveStatus{CoreStatus::connected}), LiveStatusConfirm::forceRestart);
  EXPECT_EQ(liveStatusConfirmOf(UpdateStatus{UpdateDownloading{"v", 1, 2}}), LiveStatusConfirm::stopDownload);
  EXPECT_EQ(liveStatusConfirmOf(CoreLiveStatus{CoreStatus::disconnected}), std::nullopt);
  EXPECT_EQ(liveStatusConfirmOf(CoreLiveStatus{CoreStatus::connecting}), std::nullopt);
  EXPECT_EQ(liveStatusConfirmOf(UpdateStatus{kReadyDownload}), std::nullopt);
  EXPECT_EQ(liveStatusConfirmOf(MitmConsentStatus{{"Ads"}}), std::nullopt);
}

// For a core or consent status the trailing text is the counter, left out when it is 1. For an
// update it is the download's own figure, whatever the counter says.
TEST(LiveStatusPill, TrailingTextAndCounter) {
  const UpdateDownloading known{"v", 18874368, 45088768};
  // A total of 0 stands for an unknown size. No percentage can be formed from it, so the texts
  // fall back to the amount received.
  const UpdateDownloading unknown{"v", 18874368, 0};
  struct Case {
    LiveStatus first;
    int counter;
    std::optional<QString> expected;
  } cases[] = {
      {CoreLiveStatus{CoreStatus::disconnected}, 1, std::nullopt},  // a lone attention status: icon only
      {CoreLiveStatus{CoreStatus::disconnected}, 3, QStringLiteral("3")},
      {MitmConsentStatus{{"Ads"}}, 2, QStringLiteral("2")},
      {UpdateStatus{known}, 1, QStringLiteral("41%")},  // 41.86 %, never rounded up
      {UpdateStatus{unknown}, 2, QStringLiteral("18MB")},
      {UpdateStatus{kReadyDownload}, 3, QStringLiteral("100%")},
  };
  for (const Case& c : cases) EXPECT_EQ(liveStatusPillTrailing(c.first, c.counter), c.expected) << c.counter;
  // 18 / 43 = 0.41860…, which the pill cuts to 41%.
  EXPECT_NEAR(downloadFraction(known), 0.4186, 1e-4);
  // A zero total must give 0 and not a division by zero.
  EXPECT_EQ(downloadFraction(unknown), 0);
  EXPECT_EQ(downloadProgressText(known), QStringLiteral("18MB / 43MB"));
  EXPECT_EQ(downloadProgressText(unknown), QStringLiteral("18MB"));
  EXPECT_EQ(downloadFigure(unknown), QStringLiteral("18MB"));
}

// The kind stays equal while only the byte counts move, here from 1 to 5 of 9. It depends on the
// state held and not on the figures: 9 of 9 bytes still counts as downloading and differs from
// ready.
TEST(LiveStatusPill, ProgressKeepsThePillAndReadinessSwapsIt) {
  EXPECT_EQ(liveStatusPillKindOf(UpdateStatus{UpdateDownloading{"v", 1, 9}}),
            liveStatusPillKindOf(UpdateStatus{UpdateDownloading{"v", 5, 9}}));
  EXPECT_NE(liveStatusPillKindOf(UpdateStatus{UpdateDownloading{"v", 9, 9}}), liveStatusPillKindOf(UpdateStatus{kReadyDownload}));
  EXPECT_NE(liveStatusPillKindOf(CoreLiveStatus{CoreStatus::connecting}),
            liveStatusPillKindOf(CoreLiveStatus{CoreStatus::disconnected}));
}

// The members are built in this order and destroyed in reverse. scopedClock needs `clock` to
// exist, and the container goes away while the fake clock is still installed.
class LiveStatusStateTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  ProviderContainer container{{mitmModulesToAgreeProvider.overrideWith([](Ref& ref) { return ref.watch(waitingProvider); })}};
};

TEST_F(LiveStatusStateTest, FollowsTheThreeValuesItWatches) {
  int changes = 0;
  // The subscription is kept in a variable because a discarded one would be destroyed at the end
  // of the statement, and `changes` would stop counting.
  auto sub = container.listen(liveStatusesProvider, [&](const auto&, const auto&) { ++changes; });
  container.notifier(coreStatusProvider).setValue(CoreStatus::connected);
  EXPECT_EQ(container.read(liveStatusesProvider), QList<LiveStatus>{CoreLiveStatus{CoreStatus::connected}});

  // From here all three sources hold something: a stopped core, a ready update and two modules.
  // Each of them counts towards attention, hence 3 below.
  container.notifier(coreStatusProvider).setValue(CoreStatus::disconnected);
  container.notifier(updateDownloadStateProvider).setValue(kReadyDownload);
  container.notifier(waitingProvider).setValue({module(1, "Ads"), module(2, "Scripts")});
  const QList<LiveStatus> list = container.read(liveStatusesProvider);
  EXPECT_EQ(list, (QList<LiveStatus>{CoreLiveStatus{CoreStatus::disconnected}, UpdateStatus{kReadyDownload},
                                     MitmConsentStatus{{"Ads", "Scripts"}}}));
  EXPECT_EQ(LiveStatusExt::attentionCount(list), 3);
  // A lower bound, so the test does not fix how many notifications one change may cause.
  EXPECT_GE(changes, 3);
}

// The connecting status is held for 1500 ms from its start, even if the core connects sooner. Here
// it connects after 600 ms, and the list follows only once another 900 ms have passed.
TEST_F(LiveStatusStateTest, AQuickStartShowsTheStartingCoreForOneAndAHalfSeconds) {
  auto sub = container.listen(liveStatusesProvider, [](const auto&, const auto&) {});
  container.notifier(coreStatusProvider).setValue(CoreStatus::connecting);
  clock.advance(milliseconds(600));
  container.notifier(coreStatusProvider).setValue(CoreStatus::connected);
  // The core is already connected, but just 600 of the 1500 ms are over.
  EXPECT_EQ(container.read(liveStatusesProvider), QList<LiveStatus>{CoreLiveStatus{CoreStatus::connecting}});
  // 600 + 900 = 1500 ms: the hold ends exactly at the limit, not after it.
  clock.advance(milliseconds(900));
  EXPECT_EQ(container.read(liveStatusesProvider), QList<LiveStatus>{CoreLiveStatus{CoreStatus::connected}});
}

// Answers from a script: true answers, false dismisses; records what was asked.
class FakeActions final : public LiveStatusActions {
 public:
  QCoro::Task<bool> restartCore() override { co_return true; }
  void installUpdate() override {}
  void discardUpdate() override {}
  void cancelUpdateDownload() override {}
  // The id is recorded first, then onAsk runs as if the dialog were open, and only then is the
  // answer given. A test can therefore change the state between question and answer.
  QCoro::Task<bool> answerMitmModule(const MitmModule& m) override {
    asked.append(m.id);
    if (onAsk) onAsk(m);
    // Answers are used up from the front; once none are left, every further question is agreed to.
    co_return answers.isEmpty() ? true : answers.takeFirst();
  }
  QList<qint64> asked;
  QList<bool> answers;
  std::function<void(const MitmModule&)> onAsk;
};

// Runs a review to its end on the event loop. `alive` is passed on to the review, which stops
// asking once it returns false.
void runReview(ProviderContainer& container, std::shared_ptr<FakeActions> actions, std::function<bool()> alive = [] { return true; }) {
  bool done = false;
  // The coroutine reaches its captures through the lambda object, so `run` must be a named local
  // that outlives the task. Calling a temporary lambda would leave them dangling.
  auto run = [&]() -> QCoro::Task<void> {
    co_await reviewMitmModules(container, actions, alive);
    done = true;
  };
  auto task = run();
  // Bounded to 100 turns, so a review that never finishes fails the test instead of hanging it.
  for (int i = 0; i < 100 && !done; ++i) QCoreApplication::processEvents();
  // ASSERT returns from this helper only; the calling test carries on with its own checks.
  ASSERT_TRUE(done);
}

TEST_F(LiveStatusStateTest, AReviewAsksEachWaitingModuleInOrder) {
  container.notifier(waitingProvider).setValue({module(1, "Ads"), module(2, "Scripts"), module(3, "Maps")});
  auto actions = std::make_shared<FakeActions>();
  // The second module is answered elsewhere while the first dialog is open.
  actions->onAsk = [&](const MitmModule& m) {
    // Module 2 leaves the list together with module 1. The review must look at the current list
    // after each answer, since a copy taken at the start would ask 1, 2, 3.
    if (m.id == 1) container.notifier(waitingProvider).setValue({module(3, "Maps")});
  };
  runReview(container, actions);
  EXPECT_EQ(actions->asked, (QList<qint64>{1, 3}));
}

// Two ways to end early with module 2 still waiting: the answer is false, or `alive` turns false
// while the first dialog is open.
TEST_F(LiveStatusStateTest, ADismissedDialogOrAGoneCardEndsTheReview) {
  container.notifier(waitingProvider).setValue({module(1, "Ads"), module(2, "Scripts")});
  auto dismissing = std::make_shared<FakeActions>();
  dismissing->answers = {false};
  runReview(container, dismissing);
  EXPECT_EQ(dismissing->asked, QList<qint64>{1});

  auto gone = std::make_shared<FakeActions>();
  bool alive = true;
  // With no scripted answers the question is agreed to, so it is the `alive` check alone that ends
  // this review.
  gone->onAsk = [&](const MitmModule&) { alive = false; };
  runReview(container, gone, [&] { return alive; });
  EXPECT_EQ(gone->asked, QList<qint64>{1});
}

}  // namespace
}  // namespace ov
