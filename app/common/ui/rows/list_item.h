#pragma once

// The app's standard list row: a kit row (leading, title, subtitle, trailing) joined to one
// action that decides its trailing control and what a tap does: run a callback, open a page,
// pick an option from a popup menu, edit a text in an input dialog, or flip a switch.

#include "app/models/glyph.h"
#include "app/tavik_ui/motion/item_position.h"
#include "app/tavik_ui/rows/list_row.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/text/text_input_type.h"
#include "toolkit/widgets/component.h"

#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace ov {

struct _DefaultAction {};

struct _OpenAction {
  tk::WidgetRef page;
  std::function<void(const std::optional<tk::RouteResult>&)> onChanged;  // the page's result
  bool forceFull = true;  // the page opens full size, also outside the mobile layout
};

// The options are held by index so that the row is not a template; ListItem::options makes one
// from options of any type.
struct _OptionsAction {
  std::vector<QString> texts;        // one per option, in display order
  QString valueText;                 // the current value's text, among the options or not
  std::optional<size_t> current;     // the index equal to the current value
  std::set<size_t> sectionStarts;    // indexes that begin a new menu section
  std::function<void(size_t)> onChanged;
};

struct _InputAction {
  QString title;  // of the dialog
  QString value;
  std::optional<QString> suffixText;
  std::function<void(const std::optional<QString>&)> onChanged;  // none: dismissed
  std::function<std::optional<QString>(const QString&)> validator;
  int maxLength = 0;  // 0: no limit
  std::optional<QString> resetValue;
  std::optional<tk::TextInputType> keyboardType;  // of the dialog's field; none: a URL
  bool obscureText = false;  // the secret field, its text hidden until shown
};

struct _ToggleAction {
  bool value = false;
  std::function<void(bool)> onChanged;
};

using _ListItemAction = std::variant<_DefaultAction, _OpenAction, _OptionsAction, _InputAction, _ToggleAction>;

class ListItem final : public tk::StatelessWidget {
 public:
  explicit ListItem(tk::WidgetRef title, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), title(std::move(title)) {}
  tk::WidgetRef leading, title, subtitle, trailing;
  tavik::ListRowAlignment alignment = tavik::ListRowAlignment::center;
  _ListItemAction action;
  std::optional<double> minTileHeight;
  std::function<void()> onTap;  // the default action's

  tk::WidgetRef build(tk::BuildContext& context) const override;

  static std::shared_ptr<ListItem> open(tk::WidgetRef title, tk::WidgetRef page, bool forceFull = true);
  template <class T>
  static std::shared_ptr<ListItem> options(std::function<void(const T&)> onChanged, std::vector<T> options,
                                           std::function<QString(const T&)> textOf, tk::WidgetRef title, T value,
                                           std::set<T> sectionStarts = {}) {
    _OptionsAction a;
    a.valueText = textOf(value);
    for (size_t i = 0; i < options.size(); ++i) {
      a.texts.push_back(textOf(options[i]));
      if (options[i] == value && !a.current) a.current = i;
      if (sectionStarts.contains(options[i])) a.sectionStarts.insert(i);
    }
    a.onChanged = [onChanged = std::move(onChanged), options](size_t i) {
      if (onChanged) onChanged(options[i]);
    };
    auto item = std::make_shared<ListItem>(std::move(title));
    item->action = std::move(a);
    return item;
  }
  static std::shared_ptr<ListItem> input(tk::WidgetRef title, tk::WidgetRef subtitle, _InputAction action);
  static std::shared_ptr<ListItem> toggle(tk::WidgetRef title, bool value, std::function<void(bool)> onChanged);

  // The padding around a row's trailing chevron: start = the list's inner inset, end = its
  // outer inset minus 6.
  static tk::EdgeInsetsDirectional chevronPaddingOf(tk::BuildContext& context);

 private:
  tk::WidgetRef buildRow(tk::BuildContext& context, std::function<void()> tap, std::optional<tavik::ItemPosition> group,
                         tk::WidgetRef trailing, double trailingInset) const;
  // The open action's row: in the mobile layout it grows into its page (a container transform);
  // elsewhere a tap opens the page in a nested extend sheet, a full page unless `forceFull` is off.
  tk::WidgetRef buildOpen(tk::BuildContext& context, std::optional<tavik::ItemPosition> group) const;
};

// A row of a list whose entries can be selected: a check box at its end; a tap selects while the
// list is selecting and opens the entry otherwise.
class SelectedDecorationListItem final : public tk::StatelessWidget {
 public:
  SelectedDecorationListItem(bool selected, bool selecting, tk::WidgetRef title, std::function<void()> onSelected,
                             std::function<void()> onTap, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), selected(selected), selecting(selecting), title(std::move(title)),
        onSelected(std::move(onSelected)), onTap(std::move(onTap)) {}
  bool selected, selecting;
  tk::WidgetRef title, subtitle;
  std::function<void()> onSelected, onTap;
  std::optional<double> horizontalTitleGap, minVerticalPadding;
  bool isError = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The forward chevron of open rows, mirrored in right-to-left layouts.
const Glyph& forwardChevronGlyph();

}  // namespace ov
