#pragma once
#include "toolkit/focus/focus_node.h"

#include <gtest/gtest.h>

namespace tk {

// Focus tests share the process-wide focus manager: each test starts from and leaves focus
// at the root scope.
class FocusFixture : public ::testing::Test {
 protected:
  void TearDown() override { FocusManager::instance().rootScope().requestFocus(); }
  FocusManager& manager() { return FocusManager::instance(); }
  // The debug label of the node with primary focus, empty when none.
  QString focused() const {
    FocusNode* p = FocusManager::instance().primaryFocus();
    return p ? p->debugLabel : QString();
  }
};

}  // namespace tk
