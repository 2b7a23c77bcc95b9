#pragma once

// What the proxies page does for its tab view without reaching into it: the group a delay test
// of the page covers, and the page's jump to the selected proxy, which only the tab view (that
// owns the pages' scroll controllers) can carry out.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

#include "app/models/state.h"

namespace ov {

// The group of the current tab: the profile's current group while it is listed, else the first
// group (where the tabs open), none without groups.
std::optional<QString> currentTabGroupName(const ProxiesTabControllerState& state);

// A page-group delay test of the current tab's group through the proxies action; done at once
// without a group.
QCoro::Task<void> delayTestCurrentTabGroup();

// The page's way to the tab view's jump: the page owns it and hands it to the tab view, which
// answers it while it is mounted; a jump with no tab view does nothing.
class ProxiesTabJump final {
 public:
  void attach(std::function<void()> scrollToGroupSelected) { _scroll = std::move(scrollToGroupSelected); }
  void detach() { _scroll = nullptr; }
  bool attached() const { return bool(_scroll); }
  void scrollToGroupSelected() const {
    if (_scroll) _scroll();
  }

 private:
  std::function<void()> _scroll;
};

}  // namespace ov
