#pragma once
#include "app/common/record.h"
#include "app/models/glyph.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavik {

struct PopupMenuItem;  // app/tavik_ui/popups/popup_menu.h

// A callback handed to a control, compared by identity: two descriptions are equal only when
// they carry the very same callback object. An empty one does nothing and returns `R()`.
template <class R>
class ClosureRef {
 public:
  ClosureRef() = default;
  explicit ClosureRef(std::function<R()> call)
      : _call(call ? std::make_shared<const std::function<R()>>(std::move(call)) : nullptr) {}

  explicit operator bool() const { return _call != nullptr; }
  R operator()() const {
    if (_call) return (*_call)();
    return R();
  }
  friend bool operator==(const ClosureRef& a, const ClosureRef& b) { return a._call == b._call; }
  friend size_t qHash(const ClosureRef& r, size_t seed = 0) { return ::qHash(quintptr(r._call.get()), seed); }
  QString toText() const { return _call ? QStringLiteral("Closure") : QStringLiteral("null"); }

 private:
  std::shared_ptr<const std::function<R()>> _call;
};

using ActionRef = ClosureRef<void>;
// The entries of a button's popup menu, asked for each time it opens.
using MenuItemsRef = ClosureRef<std::vector<PopupMenuItem>>;

// A bar icon button as a plain value: the app bar turns each into a button. While `isLoading`
// the bar shows progress in place of the glyph and ignores presses; `isSelected` draws the
// filled selected style (absent: not selected); `menuItems` makes the button open a popup menu
// over its end instead of calling the action.
struct IconButtonData {
  ov::Glyph glyph;
  ActionRef onPressed;
  std::optional<QString> tooltip;
  bool isLoading = false;
  std::optional<bool> isSelected;
  MenuItemsRef menuItems;  // empty: the button calls its action
  OV_RECORD(IconButtonData, ov::field("glyph", &IconButtonData::glyph, ov::kNoJson),
            ov::field("onPressed", &IconButtonData::onPressed, ov::kNoJson),
            ov::field("tooltip", &IconButtonData::tooltip, ov::kNoJson),
            ov::field("isLoading", &IconButtonData::isLoading, ov::kNoJson),
            ov::field("isSelected", &IconButtonData::isSelected, ov::kNoJson),
            ov::field("menuItems", &IconButtonData::menuItems, ov::kNoJson))
};

}  // namespace tavik
