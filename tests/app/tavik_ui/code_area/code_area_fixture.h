/*
 * Lets tests use the library synchronously: suite setup and run() both turn the event loop until a
 * watched task finishes, then rethrow its failure.
 */
#pragma once

// Starts the native library once for the suite: the documents live in its rope.

#include "app/orvane_api/orvane_lib.h"
#include "app/common/task_runner.h"

#include <gtest/gtest.h>

namespace tavik::testing {

class CodeAreaTest : public ::testing::Test {
 protected:
  // GoogleTest calls this for each derived suite, so the check skips init when an earlier one did
  // it.
  static void SetUpTestSuite() {
    if (!ov::OrvaneLib::instance().isInitialized()) {
      ov::testing::Outcome<void> outcome;
      ov::testing::watch(ov::OrvaneLib::instance().init(), &outcome);
      ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
      ov::testing::rethrowIfFailed(outcome);
    }
  }

  template <typename T>
  static T run(QCoro::Task<T> task) {
    ov::testing::Outcome<T> outcome;
    ov::testing::watch(std::move(task), &outcome);
    EXPECT_TRUE(ov::testing::turnLoopUntilDone(outcome));
    // Comes before the value is read, so a failed task throws here.
    ov::testing::rethrowIfFailed(outcome);
    return std::move(*outcome.value);
  }
};

}  // namespace tavik::testing
