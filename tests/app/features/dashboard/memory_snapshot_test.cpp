// The memory figures of the card and sheet: shares, what a release gave back, and a reading
// against a fake core that answers, fails or is not connected.
#include "app/features/dashboard/memory_snapshot.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "app/core/core_handler_interface.h"
#include "app/l10n/l10n.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/providers/log_capture.h"

namespace ov {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Answers "core.memory" with `stats` unless `failure` names an error code; counts the calls.
class FakeMemoryCore final : public CoreHandlerInterface {
 public:
  // The parts add up to 45 MiB of the 80 MiB resident size.
  // ConnectedReadsTheCoreStoppedDoesNotAskIt expects these same figures in the order of
  // CoreMemoryStats.
  Json stats = {{"rss", 80 * kMiB}, {"heap-inuse", 30 * kMiB}, {"heap-idle", 10 * kMiB}, {"stack-inuse", kMiB}, {"runtime-other", 4 * kMiB}};
  QString failure;
  int calls = 0;

 protected:
  // The call is counted before it can fail, so failed calls count too. As this is a coroutine, the
  // exception is kept in the task and surfaces where the caller awaits it.
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel>, std::optional<std::chrono::milliseconds>) override {
    ++calls;
    if (!failure.isEmpty()) throw CoreMethodException(failure, coreMethodWireName(method));
    co_return std::any(stats);
  }
};

// The remainder is the whole less its four parts: 100 − (40 + 20 + 5 + 10) = 25. It stops at 0
// when the parts exceed the whole, and is 0 without stats.
TEST(MemorySnapshot, ResolveAndTheCoreMemoryOutsideItsParts) {
  const CoreMemoryStats parts{100, 40, 20, 5, 10};
  EXPECT_EQ(MemorySnapshot::resolve(std::nullopt, 7), (MemorySnapshot{7, 0, std::nullopt}));
  EXPECT_EQ(MemorySnapshot::resolve(parts, 7), (MemorySnapshot{7, 100, parts}));
  const struct {
    std::optional<CoreMemoryStats> stats;
    qint64 other;
  } cases[] = {
      {std::nullopt, 0},
      {parts, 25},
      {CoreMemoryStats{75, 40, 20, 5, 10}, 0},  // covered exactly
      {CoreMemoryStats{60, 40, 20, 5, 10}, 0},  // the parts add up to more than the whole
  };
  // -1 marks a case without stats in the failure message.
  for (const auto& c : cases) EXPECT_EQ(MemorySnapshot::resolve(c.stats, 1).coreOther(), c.other) << (c.stats ? c.stats->rss : -1);
}

// One decimal at most, dropped when it is zero. A total of 0 gives 0% instead of a division by
// zero, and a share above the whole is not capped: 1300 of 1000 is 130%.
TEST(MemorySnapshot, ShareTexts) {
  const struct {
    qint64 bytes, total;
    const char* text;
  } cases[] = {{375, 1000, "37.5%"}, {1000, 1000, "100%"}, {0, 1000, "0%"}, {5, 0, "0%"}, {1, 3, "33.3%"}, {1300, 1000, "130%"}};
  for (const auto& c : cases) EXPECT_EQ(memoryShareText(c.bytes, c.total), QString::fromLatin1(c.text)) << c.bytes << "/" << c.total;
}

// A poll the card would draw the same is skipped: only the texts shown and the bar's shares count.
TEST(MemorySnapshot, DrawnAlike) {
  // The figures are drawn in tenths of a MiB. 8 KiB is under 0.01 MiB and leaves the text as it
  // was, while MiB / 5 is 0.2 and changes it.
  constexpr qint64 MiB = 1024 * 1024, KiB = 1024;
  const MemorySnapshot base{100 * MiB, 15 * MiB, std::nullopt};
  const struct {
    const char* name;
    MemorySnapshot other;
    bool alike;
  } cases[] = {
      {"the same", base, true},
      {"a few pages more", {100 * MiB + 8 * KiB, 15 * MiB + 4 * KiB, std::nullopt}, true},
      {"the app's tenth moved", {100 * MiB + MiB / 5, 15 * MiB, std::nullopt}, false},
      {"the core's tenth moved", {100 * MiB, 15 * MiB + MiB / 5, std::nullopt}, false},
      {"the core gone", {100 * MiB, 0, std::nullopt}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(drawnAlike(base, c.other), c.alike) << c.name;
}

// The gain is the fall of app and core together: 300 − 250 = 50 MiB. If memory grew meanwhile the
// result is 0, never negative, and the text then names no amount.
TEST(MemorySnapshot, WhatAReleaseGaveBack) {
  const AppLocalizations t = AppLocalizationsEn();
  const MemorySnapshot before{100 * kMiB, 200 * kMiB, std::nullopt}, lower{100 * kMiB, 150 * kMiB, std::nullopt},
      higher{100 * kMiB, 210 * kMiB, std::nullopt};
  EXPECT_EQ(memoryReleasedBytes(before, lower), 50 * kMiB);
  EXPECT_EQ(memoryReleasedText(t, memoryReleasedBytes(before, lower)), "Released 50MB");
  EXPECT_EQ(memoryReleasedBytes(before, higher), 0);
  EXPECT_EQ(memoryReleasedText(t, memoryReleasedBytes(before, higher)), "Memory released");
  EXPECT_EQ(memoryReleasedText(t, memoryReleasedBytes(before, before)), "Memory released");
  EXPECT_EQ(memoryReleasedText(t, 12 * kMiB + kMiB / 2), "Released 12.5MB");
}

class MemoryReadingTest : public ::testing::Test {
 protected:
  // Blocks until the reading is complete. The app's own memory is passed in as a fixed 9 MiB, so
  // the results don't depend on the test process.
  std::optional<MemorySnapshot> read() {
    return QCoro::waitFor(readMemorySnapshot(container, [] { return qint64(9 * kMiB); }));
  }
  // Declared before the container, whose initializer uses it. The tests keep this pointer to
  // change the answer or the failure of the very core the container holds.
  std::shared_ptr<FakeMemoryCore> core = std::make_shared<FakeMemoryCore>();
  ProviderContainer container{QList<StateOverride>{coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(core))}};
  testing::LogCapture log;
};

// Only a connected core is asked. In a new container, and while connecting, the reading still
// succeeds but with 0 for the core and no stats.
TEST_F(MemoryReadingTest, ConnectedReadsTheCoreStoppedDoesNotAskIt) {
  EXPECT_EQ(read(), (MemorySnapshot{9 * kMiB, 0, std::nullopt}));
  container.notifier(coreStatusProvider).setValue(CoreStatus::connecting);
  EXPECT_EQ(read(), (MemorySnapshot{9 * kMiB, 0, std::nullopt}));
  // Covers both readings above: neither reached the core.
  EXPECT_EQ(core->calls, 0);
  container.notifier(coreStatusProvider).setValue(CoreStatus::connected);
  const CoreMemoryStats stats{80 * kMiB, 30 * kMiB, 10 * kMiB, kMiB, 4 * kMiB};
  EXPECT_EQ(read(), (MemorySnapshot{9 * kMiB, 80 * kMiB, stats}));
  EXPECT_EQ(core->calls, 1);
  EXPECT_TRUE(log.lines.isEmpty());
}

// A failed reading gives nullopt, unlike the stopped core above, which gives a snapshot with 0. A
// caller can thus tell "could not read" from "nothing running".
TEST_F(MemoryReadingTest, AFailedEmptyOrPartialAnswerIsLoggedAndGivesNone) {
  container.notifier(coreStatusProvider).setValue(CoreStatus::connected);
  const struct {
    const char* failure;
    // Returned only in the rows without an error code; the first two rows throw before it is used.
    Json answer;
  } cases[] = {{"core_unavailable", nullptr},
               {"timeout", nullptr},
               {"", Json()},
               {"", Json::array()},
               // a figure left out would read as 0 and show as everything released
               {"", {{"rss", 80 * kMiB}, {"heap-inuse", 30 * kMiB}, {"heap-idle", 10 * kMiB}, {"stack-inuse", kMiB}}},
               {"", {{"heap-inuse", 30 * kMiB}, {"heap-idle", 10 * kMiB}, {"stack-inuse", kMiB}, {"runtime-other", 4 * kMiB}}}};
  for (const auto& c : cases) {
    // Cleared for each row, so the size check below counts the lines of this reading alone.
    log.lines.clear();
    core->failure = QString::fromLatin1(c.failure);
    core->stats = c.answer;
    EXPECT_EQ(read(), std::nullopt) << c.failure << c.answer.dump();
    // Stops here on failure, since the next line indexes the first entry.
    ASSERT_EQ(log.lines.size(), 1) << c.failure << c.answer.dump();
    EXPECT_TRUE(log.lines[0].contains("updateMemory error: ")) << log.lines[0].toStdString();
  }
}

}  // namespace
}  // namespace ov
