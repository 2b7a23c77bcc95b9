/*
 * Draws the search and replace controls of a code area and turns input into calls on the
 * controller's find object. The query, options and matches live in that object; this state holds
 * the text fields, their focus nodes and the listeners between the two. Typing flows from the
 * fields into the find object, and a controller change flows back as a rebuild. initState attaches
 * the listeners and dispose takes them off again, so the two must be kept in step.
 */
#include "app/features/editor/ui/find_panel.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/fields/search_field.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

#include <cmath>

namespace ov {

namespace {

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

// A `selected` of none makes a plain button; a value makes it a toggle showing that state.
tk::WidgetRef iconButton(const Glyph& glyph, const QString& label, std::function<void()> onPressed, std::optional<bool> selected = std::nullopt) {
  auto b = tk::make<tavik::IconButton>(std::move(onPressed), tk::make<tavik::GlyphIcon>(glyph));
  b->tooltip = label;
  b->isSelected = selected;
  return b;
}

}  // namespace

std::unique_ptr<tk::StateBase> FindPanel::createState() const { return std::make_unique<FindPanelState>(); }

// The fields are filled before the listeners are attached, so reopening the panel restores the
// former query without setting it again.
void FindPanelState::initState() {
  _search.setText(find().query());
  _replacement.setText(find().replacement);
  _searchListener = _search.addListener([this] {
    find().setQuery(_search.text());
    if (mounted()) setState();
  });
  // No rebuild here: nothing that build computes depends on the replacement text.
  _replacementListener = _replacement.addListener([this] { find().replacement = _replacement.text(); });
  _controllerListener = widget().controller->addListener([this] {
    if (mounted()) setState();
  });
}

// The controller is shared and can outlive the panel; a listener left on it would call into a
// destroyed state.
void FindPanelState::dispose() {
  _search.removeListener(_searchListener);
  _replacement.removeListener(_replacementListener);
  widget().controller->removeListener(_controllerListener);
}

// Checks read-only as well, because replaceMode belongs to the shared find object and can be set
// independently of this panel.
bool FindPanelState::showsReplace() const { return find().replaceMode && !widget().readOnly; }

// The flag is cleared before changed(), since the listeners read it when they rebuild. onHide
// comes last, so that its owner can move the focus.
void FindPanelState::hide() {
  find().visible = false;
  widget().controller->changed();
  if (widget().onHide) widget().onHide();
}

// The focus is asked for again, so pressing Enter repeatedly steps through the matches.
void FindPanelState::submitSearch() {
  find().next();
  _searchFocus.requestFocus();
}

void FindPanelState::submitReplacement() {
  // Enter in the replacement field arrives here even without matches, when the replace buttons
  // have no action.
  if (find().matches().isEmpty()) return;
  find().replaceCurrent();
  _replacementFocus.requestFocus();
}

tk::WidgetRef FindPanelState::build(tk::BuildContext& context) {
  const AppLocalizations words = AppLocalizations::of(context);
  const tavik::ThemeDataRef themeRef = tavik::Theme::of(context);
  const tavik::ThemeData& theme = *themeRef;
  tavik::FindController& f = find();
  // An empty search field counts as no matches, whatever the find object holds.
  const bool hasMatches = !_search.text().isEmpty() && !f.matches().isEmpty();
  // Gives an empty function when disabled, which leaves the button without an action.
  auto when = [&](bool enabled, std::function<void()> action) { return enabled ? std::move(action) : std::function<void()>(); };
  auto refresh = [this] { widget().controller->changed(); };

  // The search field's trailing row: the counter, then the two toggles.
  std::vector<tk::WidgetRef> trailing;
  if (!_search.text().isEmpty()) {
    tk::TextStyle counter;
    counter.color = theme.colorScheme.onSurfaceVariant;
    // Digits of equal width keep the row from shifting as the counter changes.
    counter.tabularFigures = true;
    trailing.push_back(tk::make<tk::Text>(f.counterText(), counter));
  }
  // `f` is itself a reference, so capturing it by reference binds to the controller's find object
  // and not to this call's stack. The option is set first and the listeners are told afterwards,
  // so they redraw with the new value.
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
  buttons.push_back(iconButton(upChevronGlyph(), words.previousMatch(), when(hasMatches, [&f] { f.previous(); })));
  buttons.push_back(iconButton(downChevronGlyph(), words.nextMatch(), when(hasMatches, [&f] { f.next(); })));
  if (!widget().readOnly)
    buttons.push_back(iconButton(replaceGlyph(), words.replace(), [&f, refresh] { f.replaceMode = !f.replaceMode; refresh(); }, f.replaceMode));
  // An empty stretch that pushes the close button to the far end.
  buttons.push_back(tk::make<tk::Expanded>(tk::SizedBox::shrink()));
  buttons.push_back(iconButton(crossGlyph(), words.close(), [this] { hide(); }));

  auto buttonRow = tk::make<tk::Row>(buttons);
  buttonRow->spacing = 4;

  // Stays null when replacing is off; the layout builder below tests it before adding the line.
  tk::WidgetRef replaceRow;
  if (showsReplace()) {
    auto replacement = tk::make<tavik::SearchField>(&_replacement, replaceGlyph());
    replacement->focusNode = &_replacementFocus;
    replacement->hintText = words.replace();
    replacement->onSubmitted = [this] { submitReplacement(); };
    auto replaceOne = tk::make<tavik::FilledButton>(when(hasMatches, [&f] { f.replaceCurrent(); }), tk::make<tk::Text>(words.replace()));
    auto replaceAll = tk::make<tavik::FilledButton>(when(hasMatches, [&f] { f.replaceAll(); }), tk::make<tk::Text>(words.replaceAll()));
    std::vector<tk::WidgetRef> parts;
    parts.push_back(tk::make<tk::Expanded>(replacement));
    parts.push_back(replaceOne);
    parts.push_back(replaceAll);
    auto row = tk::make<tk::Row>(parts);
    row->spacing = 8;
    replaceRow = row;
  }

  // The widgets are captured by value because the builder runs during layout, after this build has
  // returned.
  auto layout = tk::make<tk::LayoutBuilder>([field, buttonRow, replaceRow](tk::BuildContext& inner, const tk::BoxConstraints& c) -> tk::WidgetRef {
    const double scale = tk::MediaQuery::textScalerOf(inner).factor;
    // An unbounded width counts as wide. The threshold grows with the text size: at a scale of 1.5
    // the single-row form needs one and a half times kWideWidth, since labels and fields take more
    // room.
    const bool isWide = !std::isfinite(c.maxWidth) || c.maxWidth >= FindPanel::kWideWidth * scale;
    std::vector<tk::WidgetRef> lines;
    if (isWide) {
      std::vector<tk::WidgetRef> parts;
      parts.push_back(tk::make<tk::Expanded>(field));
      parts.push_back(tk::make<tk::Flexible>(buttonRow));
      auto top = tk::make<tk::Row>(parts);
      top->spacing = 8;
      lines.push_back(top);
    } else {
      lines.push_back(field);
      lines.push_back(buttonRow);
    }
    if (replaceRow) lines.push_back(replaceRow);
    auto column = tk::make<tk::Column>(lines);
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->spacing = 8;
    return column;
  });

  auto focus = tk::make<tk::Focus>(tk::make<tk::Padding>(tk::EdgeInsets::only(8, widget().topInset + 8, 8, 8), layout));
  // This node takes no focus itself; it is there to handle keys while one of the fields inside it
  // is focused.
  focus->canRequestFocus = false;
  focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) {
    // Key releases are passed on, otherwise one press would act twice.
    if (e.type == tk::KeyEvent::Type::up) return tk::KeyEventResult::ignored;
    if (e.key == Qt::Key_Escape) {
      hide();
      return tk::KeyEventResult::handled;
    }
    // Shift with either Enter key goes to the previous match. Plain Enter falls through as ignored
    // and is left to the field's own onSubmitted.
    if ((e.key == Qt::Key_Return || e.key == Qt::Key_Enter) && (e.modifiers & Qt::ShiftModifier)) {
      find().previous();
      return tk::KeyEventResult::handled;
    }
    return tk::KeyEventResult::ignored;
  };
  return tk::ColoredBox(theme.colorScheme.surfaceContainer, focus);
}

}  // namespace ov
