#pragma once

// The row of one proxy group in a custom profile's group list: its icon, name and type, an
// issue button while the profile's checks find problems with the group, and a check box. A tap
// toggles the selection in selection mode and opens the group otherwise. In sort mode the
// trailing part gives way to the sort handle.

#include <functional>

#include "app/common/ui/state_scope.h"
#include "app/models/proxy_group.h"
#include "toolkit/widgets/component.h"

namespace ov {

class _ProxyGroupItem final : public tk::StatefulWidget {
 public:
  _ProxyGroupItem(qint64 profileId, ProxyGroup group, bool selectionMode, bool selected, std::function<void()> onToggle,
                  std::function<void()> onOpen, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId), group(std::move(group)), selectionMode(selectionMode),
        selected(selected), onToggle(std::move(onToggle)), onOpen(std::move(onOpen)) {}
  qint64 profileId;
  ProxyGroup group;
  bool selectionMode;
  bool selected;
  std::function<void()> onToggle, onOpen;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr double kIconSize = 32;  // logical pixels
};

class _ProxyGroupItemState final : public tk::State<_ProxyGroupItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  StateWatches _watches{this};
};

}  // namespace ov
