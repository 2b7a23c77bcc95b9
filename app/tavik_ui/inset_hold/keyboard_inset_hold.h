#pragma once
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tk {
class FocusNode;
}

namespace tavik {

// Passes its page the view's media information, except that while the focus is not inside the
// page and the page is not the active one (its route is not current, or its page activity scope
// says inactive) the bottom view inset and bottom padding stay at an earlier value, following
// the keyboard down but never up. Focus entering the page ends the hold.
class KeyboardInsetHold final : public tk::StatefulWidget {
 public:
  explicit KeyboardInsetHold(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class KeyboardInsetHoldState final : public tk::State<KeyboardInsetHold> {
 public:
  // Bottom padding and bottom view inset, logical pixels.
  struct Pair {
    double padding = 0, inset = 0;
    bool operator==(const Pair&) const = default;
  };
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const std::optional<Pair>& held() const { return _held; }

 private:
  bool focusInside() const;
  std::optional<Pair> nextHeld(tk::BuildContext& context, const Pair& current) const;
  std::optional<Pair> _held, _last;
  tk::FocusNode* _node = nullptr;  // the nearest focus node above, unless that is a scope
  tk::ListenerId _listener = 0;
};

}  // namespace tavik
