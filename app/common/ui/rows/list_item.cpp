/*
 * Turns a ListItem and its action into widgets. The factories store a title and one action;
 * build() reads the group position from the context, visits the action to choose the trailing
 * control and the tap, and buildRow() lays these into a plain press row or a grouped decoration
 * row. Open actions go through buildOpen(), since in the mobile layout a container has to draw the
 * row itself. The rows hold no changing state: they report through the action's handler, and a new
 * value shows once the owner builds a new row.
 */
#include "app/common/ui/rows/list_item.h"

#include "app/common/ui/nested_sheet.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/controls/checkbox.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/motion/item_position.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/popups/popup_value_text.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/routes/open_container.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tk::WidgetRef;

// Parsed on the first call and then shared by the options rows.
const Glyph& upDownGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M7.5 9.5L12 5L16.5 9.5M7.5 14.5L12 19L16.5 14.5"}});
  return glyph;
}

// The value button of an options row: the value's text and an up-down glyph.
WidgetRef optionsValueButton(tk::BuildContext& context, const QString& text, std::function<void()> onPressed) {
  auto value = tk::make<tavik::PopupValueText>(text);
  // A long value stops at 160 wide, and the Flexible lets it shrink further, while the gap of 4
  // and the glyph of 20 keep their size.
  auto limited = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, 160, 0, tk::kInfinity), value);
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Flexible>(limited), tk::make<tk::SizedBox>(4.0, std::nullopt),
                                                      tk::make<tavik::GlyphIcon>(upDownGlyph(), std::nullopt, 20.0)});
  row->mainAxisSize = tk::MainAxisSize::min;
  tk::TextStyle style = tavik::BuildContextExtension::listTitleStyle(context);
  style.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
  auto button = tk::make<tavik::TextButton>(std::move(onPressed), tk::make<tk::DefaultTextStyle>(style, row));
  return button;
}

}  // namespace

const Glyph& forwardChevronGlyph() {
  static const Glyph glyph = [] {
    Glyph g = pathGlyph({{GlyphRole::line, "M8.75 5.5L15.25 12L8.75 18.5"}});
    g.matchTextDirection = true;
    return g;
  }();
  return glyph;
}

std::shared_ptr<ListItem> ListItem::open(tk::WidgetRef title, tk::WidgetRef page, bool forceFull) {
  auto item = std::make_shared<ListItem>(std::move(title));
  // The result handler starts empty. Both ways of opening test it before the call, so a row
  // without one drops the page's result.
  item->action = _OpenAction{std::move(page), nullptr, forceFull};
  return item;
}

std::shared_ptr<ListItem> ListItem::input(tk::WidgetRef title, tk::WidgetRef subtitle, _InputAction action) {
  auto item = std::make_shared<ListItem>(std::move(title));
  item->subtitle = std::move(subtitle);
  item->action = std::move(action);
  return item;
}

std::shared_ptr<ListItem> ListItem::toggle(tk::WidgetRef title, bool value, std::function<void(bool)> onChanged) {
  auto item = std::make_shared<ListItem>(std::move(title));
  item->action = _ToggleAction{value, std::move(onChanged)};
  return item;
}

tk::EdgeInsetsDirectional ListItem::chevronPaddingOf(tk::BuildContext& context) {
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  // With an outer inset of 20 the end padding is 14, the same 6 that buildOpen() passes to
  // buildRow() for its chevron.
  return {insets.inner, 0, insets.outer - 6, 0};
}

tk::WidgetRef ListItem::buildRow(tk::BuildContext& context, std::function<void()> tap, std::optional<tavik::ItemPosition> group,
                                 tk::WidgetRef trailingPart, double trailingInset) const {
  // The action's own control wins over the widget's `trailing`, which still shows for actions that
  // pass none.
  const tk::WidgetRef end = trailingPart ? trailingPart : trailing;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  // Trailing controls bring some space of their own, so their inset is taken off the outer one:
  // with outer 20, a switch (4) leaves 16 and an options button (13.7) leaves 6.3. Without a
  // trailing part the end mirrors the start.
  const tk::EdgeInsetsDirectional padding{insets.inner, 0, end ? insets.outer - trailingInset : insets.inner, 0};
  // A switch row is named by its title alone; what the subtitle says of it is its description.
  const bool toggles = std::holds_alternative<_ToggleAction>(action);
  // Outside a group the row has no press handling of its own, so a press surface is wrapped round
  // it, but not when there is no tap. The grouped row below takes the tap itself.
  if (!group) {
    auto row = tk::make<tavik::ListRow>(title);
    row->leading = leading;
    row->subtitle = subtitle;
    row->trailing = end;
    row->padding = padding;
    row->minHeight = minTileHeight;
    row->alignment = tavik::ListRowAlignment::center;
    row->subtitleDescribes = toggles;
    if (!tap) return row;
    auto press = tk::make<tavik::PressSurface>(row);
    press->color = Qt::transparent;
    press->look = tavik::PressLook::ink;
    press->onPressed = std::move(tap);
    return press;
  }
  auto row = tk::make<tavik::DecorationListItem>(title);
  row->leading = leading;
  row->subtitle = subtitle;
  row->trailing = end;
  row->padding = tk::EdgeInsetsGeometry(padding);
  row->onTap = std::move(tap);
  row->minHeight = minTileHeight;
  row->emphasized = false;
  row->separated = true;
  row->subtitleDescribes = toggles;
  // The position is provided again for the row's subtree, so the row also finds it when it is
  // built inside a route, away from the list's own provider.
  return tk::make<tavik::ItemPositionProvider>(*group, row);
}

tk::WidgetRef ListItem::buildOpen(tk::BuildContext& context, std::optional<tavik::ItemPosition> group) const {
  // Closures below outlive this call, so they hold the widget through `self`. This needs the item
  // to be owned by a shared_ptr, as the factories make it.
  auto self = std::static_pointer_cast<const ListItem>(shared_from_this());
  const auto& open = std::get<_OpenAction>(action);
  WidgetRef end = trailing ? trailing : WidgetRef(tk::make<tavik::GlyphIcon>(forwardChevronGlyph()));
  if (tavik::BuildContextExtension::isMobileView(context)) {
    // The row grows into its page, whose result of whatever type reaches the row's handler.
    // The row is built again inside the route, where the group's position is no longer above
    // it: the position is carried in.
    auto container = tk::make<tavik::OpenContainer<tk::RouteResult>>(
        [self, group, end](tk::BuildContext& at, const tavik::OpenContainerAction& openIt) {
          return self->buildRow(at, [openIt] { openIt(); }, group, end, 6);
        },
        [page = open.page](tk::BuildContext&, const tavik::OpenContainer<tk::RouteResult>::Close&) { return page; });
    // The closed container takes the corner radii of the row's place in its group, so the growth
    // starts from the outline the row already has.
    if (group) container->closedShape = tavik::AppShape::of(tavik::listItemRadiusOf(*group));
    container->clipBehavior = tk::Clip::none;
    container->transition = tavik::OpenContainerTransition::push;
    container->setOnClosed([onChanged = open.onChanged](const std::optional<tk::RouteResult>& r) {
      if (onChanged) onChanged(r);
    });
    return container;
  }
  // The action is read from `self` at the tap, not through the local reference, which is gone by
  // then.
  auto tap = [self, &context] {
    const auto& open = std::get<_OpenAction>(self->action);
    tavik::ExtendProps props;
    props.fullPage = open.forceFull;
    showNestedExtend<tk::RouteResult>(context, [page = open.page](tk::BuildContext&) { return page; }, props)
        .then([onChanged = open.onChanged](const std::optional<tk::RouteResult>& result) {
          if (onChanged) onChanged(result);
        });
  };
  return buildRow(context, tap, group, end, 6);
}

tk::WidgetRef ListItem::build(tk::BuildContext& context) const {
  auto self = std::static_pointer_cast<const ListItem>(shared_from_this());
  const std::optional<tavik::ItemPosition> group = tavik::ItemPositionProvider::maybeOf(context);
  // One branch for each action type, and the last `else` stands for _ToggleAction. A new
  // alternative in the variant lands there too, so give it a branch of its own.
  return std::visit(
      [&](const auto& a) -> WidgetRef {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, _DefaultAction>) {
          return buildRow(context, onTap, group, nullptr, 0);
        } else if constexpr (std::is_same_v<A, _OpenAction>) {
          return buildOpen(context, group);
        } else if constexpr (std::is_same_v<A, _OptionsAction>) {
          // The anchor hands out its `open` function when it builds the button, but the row's tap
          // needs it as well. Both share this slot: the button's builder fills it, and a tap on
          // the row reads it, doing nothing while it is still empty.
          auto opener = std::make_shared<std::function<void()>>();
          // Copied because the menu's builder runs later and must not refer into the action being
          // visited.
          const _OptionsAction options = a;
          auto anchor = tk::make<tavik::PopupAnchor>(
              [opener, &context, text = a.valueText](std::function<void()> open) {
                *opener = open;
                return optionsValueButton(context, text, std::move(open));
              },
              [options](tk::BuildContext&) -> WidgetRef {
                std::vector<tavik::PopupMenuItem> items;
                for (size_t i = 0; i < options.texts.size(); ++i) {
                  tavik::PopupMenuItem item;
                  item.label = options.texts[i];
                  // An empty `current` equals no index. A value that is not among the options
                  // therefore leaves the menu without a check mark, while the button still shows
                  // its text.
                  item.checked = options.current == i;
                  if (options.sectionStarts.contains(i)) item.section = tavik::PopupMenuSection{};
                  // Reports the index; the closure made in ListItem::options turns it back into
                  // the option, so texts and options must keep the same order.
                  item.onTap = [run = options.onChanged, i] {
                    if (run) run(i);
                  };
                  items.push_back(std::move(item));
                }
                return tk::make<tavik::PopupMenu>(std::move(items));
              },
              tavik::PopupPlacement::overAnchorEnd);
          return buildRow(context, [opener] { if (*opener) (*opener)(); }, group, anchor, 13.7);
        } else if constexpr (std::is_same_v<A, _InputAction>) {
          // The dialog is filled at the tap from the action held by `self`. An unset validator
          // leaves the dialog's own in place, and a maxLength of 0 adds no formatter.
          auto tap = [self, &context] {
            const auto& input = std::get<_InputAction>(self->action);
            auto dialog = std::make_shared<tavik::InputDialog>(input.title, input.value);
            dialog->suffixText = input.suffixText;
            dialog->resetValue = input.resetValue;
            dialog->keyboardType = input.keyboardType;
            dialog->obscureText = input.obscureText;
            if (input.validator) dialog->validator = input.validator;
            if (input.maxLength > 0) dialog->inputFormatters.push_back(tk::lengthLimitingFormatter(input.maxLength));
            tavik::showInputDialog(tk::Navigator::of(context, true), dialog)
                .then([onChanged = input.onChanged](const std::optional<QString>& result) {
                  // A dismissed dialog also arrives here, as an empty optional, so the handler has
                  // to tell it from an entered empty text.
                  if (onChanged) onChanged(result);
                });
          };
          return buildRow(context, tap, group, nullptr, 0);
        } else {
          auto toggle = tk::make<tavik::Switch>(a.value, a.onChanged);
          // A tap on the row reports the opposite of the value it was built with: a row built with
          // true reports false. Nothing flips here, so the owner must rebuild the row with the new
          // value.
          return buildRow(context, [value = a.value, run = a.onChanged] { if (run) run(!value); }, group, toggle, 4);
        }
      },
      action);
}

tk::WidgetRef SelectedDecorationListItem::build(tk::BuildContext& context) const {
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  auto row = tk::make<tavik::DecorationListItem>(title);
  row->subtitle = subtitle;
  // The check box's new state is ignored. It calls the same onSelected as a tap in selecting mode,
  // and the owner works out the resulting selection.
  row->trailing = tk::make<tavik::Checkbox>(selected, [select = onSelected](bool) {
    if (select) select();
  });
  row->selected = selected;
  row->gap = horizontalTitleGap;
  row->minVerticalPadding = minVerticalPadding;
  row->emphasized = isError;
  row->separated = true;
  row->padding = tk::EdgeInsetsGeometry(tk::EdgeInsetsDirectional{insets.inner, 0, insets.outer - 15, 0});
  // Outside selecting mode the row's tap opens the entry, while the check box can still select it.
  row->onTap = selecting ? onSelected : onTap;
  return row;
}

}  // namespace ov
