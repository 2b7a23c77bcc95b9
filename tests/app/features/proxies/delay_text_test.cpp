/*
 * Checks how a delay number becomes text, and how that number and a test phase together choose
 * what the delay area shows. Both are tables of plain calls with no shared state.
 */
#include "app/features/proxies/delay_text.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(DelayText, NamesPositiveDelaysInMillisecondsAndTimeoutsAndFailuresByWord) {
  const AppLocalizationsEn en;
  // -1 alone reads as a timeout; 0 and the other negatives read as failures, whatever their size.
  const std::pair<qint64, QString> cases[] = {
      {1, "1 ms"}, {599, "599 ms"}, {8000, "8000 ms"}, {0, "Failed"}, {-1, "Timeout"}, {-2, "Failed"}, {-8000, "Failed"},
  };
  for (const auto& [delay, text] : cases) EXPECT_EQ(delayText(delay, en), text) << delay;
  EXPECT_EQ(delayText(-1, AppLocalizationsRu()), AppLocalizationsRu().timeout());
}

TEST(DelayArea, APendingTestHidesTheKnownDelay) {
  using P = DelayTestPhase;
  // With no phase set, 0 and -1 are results just like 120; only an absent delay is idle.
  const std::tuple<std::optional<qint64>, std::optional<P>, DelayArea> cases[] = {
      {std::nullopt, std::nullopt, DelayArea::idle},
      {std::nullopt, P::queued, DelayArea::queued},
      {std::nullopt, P::running, DelayArea::running},
      {120, P::queued, DelayArea::queued},
      {120, P::running, DelayArea::running},
      {120, std::nullopt, DelayArea::result},
      {0, std::nullopt, DelayArea::result},
      {-1, std::nullopt, DelayArea::result},
  };
  for (const auto& [delay, phase, area] : cases)
    EXPECT_EQ(delayAreaOf(delay, phase), area) << delay.value_or(99999) << " " << (phase ? int(*phase) : -1);
}

}  // namespace
}  // namespace ov
