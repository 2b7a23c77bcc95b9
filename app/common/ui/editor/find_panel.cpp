/*
 * Draws the find bar and keeps it in step with the find state of the widget's controller. Typed
 * text flows from the two text controllers into that state through their listeners. Changes come
 * back through a listener on the code area's controller, which rebuilds the panel only when the
 * Shown snapshot differs. build() makes the fields and buttons, then a layout builder arranges
 * them by width, in a FindTable when wide and in a column when narrow.
 */
#include "app/common/ui/editor/find_panel.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_group.h"
#include "app/tavik_ui/fields/search_field.h"
#include "app/tavik_ui/goo/goo_surface.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/render_object_widget.h"
#include "toolkit/widgets/text.h"

#include <cmath>

namespace ov {

namespace {

// Built on the first call and kept in a static, so the returned reference stays valid for later
// builds.
const Glyph& upChevronGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M5.5 15.25L12 8.75L18.5 15.25"}});
  return glyph;
}
const Glyph& replaceGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M4 8h12l-3-3M20 16H8l3 3"}});
  return glyph;
}
const Glyph& caseGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M3 17l4-10 4 10M4.5 13.5h5M15 11.5a2.5 2.5 0 1 1 0 5.5 2.5 2.5 0 0 1 0-5.5zM17.5 11v6"}});
  return glyph;
}
const Glyph& regexGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M16 4v8M12.5 6l7 4M19.5 6l-7 4M6 18h.01"}});
  return glyph;
}

// Two columns: the inputs take what the buttons, in the widest row's width, leave; each row
// is as tall as its taller cell, the buttons aligned to the end.
class RenderFindTable final : public tk::RenderBoxContainer {
 public:
  static constexpr double kGap = 8;
  void setupParentData(tk::RenderObject& child) override {
    // Parent data of the right type is left in place, so an offset already stored there isn't
    // reset.
    if (!dynamic_cast<tk::ContainerBoxParentData*>(child.parentData())) child.emplaceParentData<tk::ContainerBoxParentData>();
  }
  void paint(tk::PaintingContext& context, QPointF offset) override { defaultPaint(context, offset); }
  QString debugName() const override { return QStringLiteral("RenderFindTable"); }

 protected:
  // Children come in pairs, the input at an even index and its buttons at the odd one after it.
  // The widest buttons cell sets one width for the column, so the inputs of all rows line up. At
  // width 600 with buttons 180 wide, the inputs get 600 - 180 - 8 = 412.
  void performLayout() override {
    const tk::BoxConstraints c = boxConstraints();
    double buttons = 0;
    for (std::size_t i = 1; i < _children.size(); i += 2) buttons = std::max(buttons, _children[i]->getMaxIntrinsicWidth(tk::kInfinity));
    // With no width limit the table picks its own: buttons of 180 give 428, which leaves 240 for
    // the inputs.
    const double width = std::isfinite(c.maxWidth) ? c.maxWidth : buttons + kGap + 240;
    // The buttons' column may take at most half the width: in 300, buttons asking for 200 get 150
    // and the inputs 142.
    buttons = std::min(buttons, std::max(0.0, width / 2));
    const double inputs = std::max(0.0, width - buttons - kGap);
    double y = 0;
    for (std::size_t i = 0; i + 1 < _children.size(); i += 2) {
      tk::RenderBox* input = _children[i];
      tk::RenderBox* row = _children[i + 1];
      input->layoutBox(tk::BoxConstraints::tightFor(inputs, std::nullopt), true);
      row->layoutBox(tk::BoxConstraints::loose(QSizeF(buttons, tk::kInfinity)), true);
      // The shorter cell is centred in the row: heights 48 and 40 make a row of 48 with the
      // buttons 4 lower, and the next row starts at 56.
      const double h = std::max(input->size().height(), row->size().height());
      input->parentDataAs<tk::ContainerBoxParentData>()->offset = QPointF(0, y + (h - input->size().height()) / 2);
      row->parentDataAs<tk::ContainerBoxParentData>()->offset =
          QPointF(width - row->size().width(), y + (h - row->size().height()) / 2);
      y += h + kGap;
    }
    // The loop adds a gap after each row, so the last one is taken off again; with no rows that
    // would be -8, hence the floor at 0.
    setSize(c.constrain(QSizeF(width, std::max(0.0, y - kGap))));
  }
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override { return defaultHitTestChildren(result, position); }
};

class FindTable final : public tk::MultiChildRenderObjectWidget {
 public:
  explicit FindTable(std::vector<tk::WidgetRef> cells) : tk::MultiChildRenderObjectWidget(std::move(cells)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderFindTable>();
  }
};

// A field of the panel: a goo pane under an elastic press.
tk::WidgetRef findField(tk::WidgetRef field) {
  return tk::make<tavik::ElasticPress>(tk::make<tavik::GooPane>(std::move(field)));
}

// Leave `selected` out for a plain button; a toggle passes its current state, true or false.
tk::WidgetRef iconButton(const Glyph& glyph, const QString& label, std::function<void()> onPressed, std::optional<bool> selected = std::nullopt) {
  auto b = tk::make<tavik::IconButton>(std::move(onPressed), tk::make<tavik::GlyphIcon>(glyph));
  b->tooltip = label;
  b->isSelected = selected;
  return b;
}

}  // namespace

std::unique_ptr<tk::StateBase> FindPanel::createState() const { return std::make_unique<FindPanelState>(); }

// The fields are filled from the find state before their listeners are attached, so a reopened
// panel shows the earlier query without writing it back.
void FindPanelState::initState() {
  _search.setText(find().query());
  _replacement.setText(find().replacement);
  _searchListener = _search.addListener([this] {
    find().setQuery(_search.text());
    // The counter and the buttons' enabled state depend on this text, so each edit rebuilds. The
    // replacement's listener needs no rebuild, because nothing build() makes depends on that text.
    if (mounted()) setState();
  });
  _replacementListener = _replacement.addListener([this] { find().replacement = _replacement.text(); });
  listen();
}

// Compared as a whole to decide on a rebuild. A new value that build() reads from the find state
// has to be added here too, or a change to it made elsewhere won't show.
FindPanelState::Shown FindPanelState::shown() const {
  const tavik::FindController& f = find();
  return {f.counterText(), !f.matches().isEmpty(), f.caseSensitive(), f.regex(), f.replaceMode, widget().controller->readOnly()};
}

// The snapshot is taken before listening, so the first notification is compared with the present
// state. If the counter stays at "2/3" and no flag changes, nothing is rebuilt.
void FindPanelState::listen() {
  _shown = shown();
  // Typing in the document rebuilds the panel only when what it shows changes.
  _controllerListener = widget().controller->addListener([this] {
    if (!mounted()) return;
    Shown next = shown();
    if (next == _shown) return;
    setState([&] { _shown = std::move(next); });
  });
}

void FindPanelState::didUpdateWidget(const tk::Widget& old) {
  const auto& was = static_cast<const FindPanel&>(old);
  // With the same controller the listener and the typed text are kept as they are.
  if (was.controller == widget().controller) return;
  // Another controller: listen to it, and show its query.
  was.controller->removeListener(_controllerListener);
  listen();
  _search.setText(find().query());
  _replacement.setText(find().replacement);
}

// The controller is shared and may outlive this state, and its listener captures `this`, so it has
// to be removed here.
void FindPanelState::dispose() {
  _search.removeListener(_searchListener);
  _replacement.removeListener(_replacementListener);
  widget().controller->removeListener(_controllerListener);
}

// A read-only panel merely hides the row; replaceMode itself keeps its value.
bool FindPanelState::showsReplace() const { return find().replaceMode && !widget().readOnly; }

// The flag is cleared before changed(), so listeners that look at it already find the panel
// hidden. onHide runs last and may be unset.
void FindPanelState::hide() {
  find().visible = false;
  widget().controller->changed();
  if (widget().onHide) widget().onHide();
}

// Focus is asked for again after the step, so that Enter can be pressed repeatedly to walk through
// the matches.
void FindPanelState::submitSearch() {
  find().next();
  _searchFocus.requestFocus();
}

void FindPanelState::submitReplacement() {
  // Without a match nothing is replaced and the focus isn't requested either.
  if (find().matches().isEmpty()) return;
  find().replaceCurrent();
  _replacementFocus.requestFocus();
}

tk::WidgetRef FindPanelState::build(tk::BuildContext& context) {
  const AppLocalizations words = AppLocalizations::of(context);
  const tavik::ThemeDataRef themeRef = tavik::Theme::of(context);
  const tavik::ThemeData& theme = *themeRef;
  tavik::FindController& f = find();
  const bool hasMatches = !_search.text().isEmpty() && !f.matches().isEmpty();
  // Gives a button an empty callback in place of its action while there is nothing to step to or
  // replace.
  auto when = [&](bool enabled, std::function<void()> action) { return enabled ? std::move(action) : std::function<void()>(); };
  // replaceMode is a plain field, so writing it tells nobody. changed() notifies the listeners,
  // and the one set in listen() then sees a different snapshot and rebuilds.
  auto refresh = [this] { widget().controller->changed(); };

  // The search field's trailing row: the counter, then the two toggles.
  std::vector<tk::WidgetRef> trailing;
  if (!_search.text().isEmpty()) {
    tk::TextStyle counter;
    counter.color = theme.colorScheme.onSurfaceVariant;
    // Digits of equal width keep the counter from shifting between "1/9" and "2/9".
    counter.tabularFigures = true;
    trailing.push_back(tk::make<tk::Text>(f.counterText(), counter));
  }
  trailing.push_back(iconButton(caseGlyph(), words.matchCase(), [&f, refresh] { f.setCaseSensitive(!f.caseSensitive()); refresh(); }, f.caseSensitive()));
  trailing.push_back(iconButton(regexGlyph(), words.regex(), [&f, refresh] { f.setRegex(!f.regex()); refresh(); }, f.regex()));
  auto trailingRow = tk::make<tk::Row>(trailing);
  trailingRow->mainAxisSize = tk::MainAxisSize::min;
  trailingRow->spacing = 4;

  auto field = tk::make<tavik::SearchField>(&_search, searchGlyph());
  field->focusNode = &_searchFocus;
  field->hintText = words.search();
  field->trailing = trailingRow;
  field->onSubmitted = [this] { submitSearch(); };

  std::vector<tk::WidgetRef> buttons;
  buttons.push_back(tk::make<tavik::TonalButtonGroup>(
      tavik::TonalButtonSize::bar,
      std::vector<tk::WidgetRef>{iconButton(upChevronGlyph(), words.previousMatch(), when(hasMatches, [&f] { f.previous(); })),
                                 iconButton(downChevronGlyph(), words.nextMatch(), when(hasMatches, [&f] { f.next(); }))}));
  if (!widget().readOnly)
    buttons.push_back(iconButton(replaceGlyph(), words.replace(), [&f, refresh] { f.replaceMode = !f.replaceMode; refresh(); }, f.replaceMode));
  auto closeButton = iconButton(crossGlyph(), words.close(), [this] { hide(); });

  // Both stay null unless the replace row is shown. They are set together, so the layout below
  // tests only the field.
  tk::WidgetRef replacementField, replaceButtons;
  if (showsReplace()) {
    auto replacement = tk::make<tavik::SearchField>(&_replacement, replaceGlyph());
    replacement->focusNode = &_replacementFocus;
    replacement->hintText = words.replace();
    replacement->onSubmitted = [this] { submitReplacement(); };
    replacementField = findField(replacement);
    auto replaceOne = tk::make<tavik::FilledButton>(when(hasMatches, [&f] { f.replaceCurrent(); }), tk::make<tk::Text>(words.replace()));
    auto replaceAll = tk::make<tavik::FilledButton>(when(hasMatches, [&f] { f.replaceAll(); }), tk::make<tk::Text>(words.replaceAll()));
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{replaceOne, replaceAll});
    row->mainAxisSize = tk::MainAxisSize::min;
    row->spacing = 8;
    replaceButtons = row;
  }
  tk::WidgetRef searchField = findField(field);

  // The builder runs during layout, after build() has returned, so it captures the widgets by
  // value.
  auto layout = tk::make<tk::LayoutBuilder>([searchField, buttons, closeButton, replacementField, replaceButtons](
                                                tk::BuildContext& inner, const tk::BoxConstraints& c) -> tk::WidgetRef {
    const double scale = tk::MediaQuery::textScalerOf(inner).factor;
    // The threshold grows with the text: at a scale of 1.5 the wide form needs 660. An unbounded
    // width counts as wide.
    const bool isWide = !std::isfinite(c.maxWidth) || c.maxWidth >= FindPanel::kWideWidth * scale;
    if (isWide) {
      // The close button sits at the end of the buttons' column.
      std::vector<tk::WidgetRef> row = buttons;
      row.push_back(closeButton);
      auto searchButtons = tk::make<tk::Row>(row);
      searchButtons->mainAxisSize = tk::MainAxisSize::min;
      searchButtons->spacing = 4;
      // The order matters: FindTable reads the cells as input, buttons, input, buttons.
      std::vector<tk::WidgetRef> cells{searchField, searchButtons};
      if (replacementField) {
        cells.push_back(replacementField);
        cells.push_back(replaceButtons);
      }
      return tk::make<FindTable>(cells);
    }
    std::vector<tk::WidgetRef> row = buttons;
    // The empty expanded cell takes up the free width and pushes the close button to the far end.
    row.push_back(tk::make<tk::Expanded>(tk::SizedBox::shrink()));
    row.push_back(closeButton);
    auto buttonRow = tk::make<tk::Row>(row);
    buttonRow->spacing = 4;
    std::vector<tk::WidgetRef> lines{searchField, buttonRow};
    if (replacementField) {
      auto replaceRow = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(replacementField), replaceButtons});
      replaceRow->spacing = 8;
      lines.push_back(replaceRow);
    }
    auto column = tk::make<tk::Column>(lines);
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->spacing = 8;
    return column;
  });
  auto surface = tk::make<tavik::GooSurface>(std::nullopt, theme.colorScheme.surfaceContainerHigh,
                                             tk::make<tk::Padding>(tk::EdgeInsets::all(8), layout));

  auto focus = tk::make<tk::Focus>(tk::make<tk::Padding>(tk::EdgeInsets::only(8, widget().topInset + 8, 8, 8), surface));
  // This node is here only to hear keys from the fields inside it; it must not take the focus from
  // them.
  focus->canRequestFocus = false;
  focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) {
    // Releases are passed over, so one key press acts once.
    if (e.type == tk::KeyEvent::Type::up) return tk::KeyEventResult::ignored;
    if (e.key == Qt::Key_Escape) {
      hide();
      return tk::KeyEventResult::handled;
    }
    // Shift+Enter, on the main keys or the keypad, steps back. Plain Enter is ignored here and
    // left to the field's onSubmitted.
    if ((e.key == Qt::Key_Return || e.key == Qt::Key_Enter) && (e.modifiers & Qt::ShiftModifier)) {
      find().previous();
      return tk::KeyEventResult::handled;
    }
    return tk::KeyEventResult::ignored;
  };
  return tk::ColoredBox(theme.colorScheme.surfaceContainer, focus);
}

}  // namespace ov
