#pragma once
#include "app/common/record.h"
#include "app/models/glyph.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tavik {

// An action handed to a control, compared by identity: two descriptions are equal only when
// they carry the very same action object.
class ActionRef {
 public:
  ActionRef() = default;
  explicit ActionRef(std::function<void()> action)
      : _action(action ? std::make_shared<const std::function<void()>>(std::move(action)) : nullptr) {}

  explicit operator bool() const { return _action != nullptr; }
  void operator()() const {
    if (_action) (*_action)();
  }
  friend bool operator==(const ActionRef& a, const ActionRef& b) { return a._action == b._action; }
  friend size_t qHash(const ActionRef& r, size_t seed = 0) { return ::qHash(quintptr(r._action.get()), seed); }
  QString toText() const { return _action ? QStringLiteral("Closure") : QStringLiteral("null"); }

 private:
  std::shared_ptr<const std::function<void()>> _action;
};

// One entry of a popup menu: a label with an optional glyph, and either an action or sub-items
// shown as a sub-menu; `destructive` entries are drawn in the error colour; `section` starts a
// new group.
struct PopupMenuItem {
  QString label;
  std::optional<ov::Glyph> glyph;
  ActionRef onPressed;
  bool destructive = false;
  QList<PopupMenuItem> subItems;
  bool section = false;
  OV_RECORD(PopupMenuItem, ov::field("label", &PopupMenuItem::label, ov::kNoJson),
            ov::field("glyph", &PopupMenuItem::glyph, ov::kNoJson),
            ov::field("onPressed", &PopupMenuItem::onPressed, ov::kNoJson),
            ov::field("destructive", &PopupMenuItem::destructive, ov::kNoJson),
            ov::field("subItems", &PopupMenuItem::subItems, ov::kNoJson),
            ov::field("section", &PopupMenuItem::section, ov::kNoJson))
};

// A bar icon button as a plain value: the app bar turns each into a button. While `isLoading`
// the bar shows progress in place of the glyph and ignores presses; `isSelected` draws the
// filled selected style (absent: not selected); `menuItems` make the button open a popup menu
// over its end instead of calling the action.
struct IconButtonData {
  ov::Glyph glyph;
  ActionRef onPressed;
  std::optional<QString> tooltip;
  bool isLoading = false;
  std::optional<bool> isSelected;
  std::optional<QList<PopupMenuItem>> menuItems;
  OV_RECORD(IconButtonData, ov::field("glyph", &IconButtonData::glyph, ov::kNoJson),
            ov::field("onPressed", &IconButtonData::onPressed, ov::kNoJson),
            ov::field("tooltip", &IconButtonData::tooltip, ov::kNoJson),
            ov::field("isLoading", &IconButtonData::isLoading, ov::kNoJson),
            ov::field("isSelected", &IconButtonData::isSelected, ov::kNoJson),
            ov::field("menuItems", &IconButtonData::menuItems, ov::kNoJson))
};

}  // namespace tavik
