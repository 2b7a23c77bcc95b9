/*
 * Shows one of two bodies for a section: an empty state with an add button, or a scrolling list of
 * grouped entries. The page state watches the shown keys to choose the body and the scaffold's
 * actions, while the list state watches the same keys again for its rows, along with the issues
 * and notes. Adding and quick editing both write to the provider container through the spec, and
 * the watches bring a changed key set back into the page.
 */
#include "app/common/ui/overrides/override_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/form/custom_issue_views.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/common/ui/overrides/override_entry.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/motion/animated_entries.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

using tk::WidgetRef;

namespace {

// The group's footer: the keys' help texts, then the spec's notes.
std::optional<QString> overrideGroupFooter(const OverrideViewSpec& spec, StateWatches& watches, tk::BuildContext& context,
                                           const QList<int>& keys, const AppLocalizations& messages) {
  QList<QString> lines;
  if (const auto footer = spec.footerOf(keys, messages)) lines.append(*footer);
  lines.append(spec.notesOf(watches, context, keys, messages));
  const QString text = lines.join(u'\n');
  // An empty text becomes none, so a group without help texts and notes passes on no footer rather
  // than a blank one.
  if (text.isEmpty()) return std::nullopt;
  return text;
}

class OverrideListState final : public tk::State<_OverrideList> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const auto& spec = widget().spec;
    const AppLocalizations messages = AppLocalizations::of(context);
    const QList<int> keys = spec->selectShownKeys(_watches, context);
    std::vector<WidgetRef> content;
    // Only a missing value skips the banner: a target that has issues to watch gets one even while
    // their list is empty.
    if (const auto issues = spec->selectIssues(_watches, context)) content.push_back(tk::make<CustomIssuesBanner>(*issues));
    std::vector<WidgetRef> groups;
    for (const OverrideKeyGroup& group : spec->sectionsOf(messages, keys)) {
      std::vector<WidgetRef> entries;
      for (int key : group.keys) entries.push_back(tk::make<OverrideEntry>(spec, key));
      // Help texts and notes are gathered with this group's keys alone, so each group's footer
      // speaks of the rows above it.
      auto section = tavik::generateAnimatedSection(std::move(entries), group.title,
                                                    overrideGroupFooter(*spec, _watches, context, group.keys, messages));
      // The title is the key by which the animated list recognises a group when others come or go,
      // so titles have to differ within one page.
      groups.push_back(tk::make<tk::KeyedSubtree>(section, tk::valueKey(group.title)));
    }
    content.push_back(tk::make<tavik::AnimatedEntries>(std::move(groups), false, tk::valueKey("groups")));
    // A group's footer hangs over what follows: the page's explanation starts a section of its own.
    content.push_back(tk::make<tavik::ListSectionGap>());
    content.push_back(tk::make<tavik::ListFooter>(spec->description(messages), true));
    auto column = tk::make<tk::Column>(std::move(content));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // The bottom padding adds 16 to the context's bottom inset: an inset of 34 gives 50.
    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    return tk::make<tk::SingleChildScrollView>(
        tk::make<tk::Padding>(insets.page(sectionsTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16),
                              column));
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> _OverrideList::createState() const { return std::make_unique<OverrideListState>(); }

std::unique_ptr<tk::StateBase> OverrideView::createState() const { return std::make_unique<OverrideViewState>(); }

WidgetRef OverrideViewState::build(tk::BuildContext& context) {
  const auto& spec = widget().spec;
  const AppLocalizations messages = AppLocalizations::of(context);
  const QList<int> shown = spec->selectShownKeys(_watches, context);
  const bool isEmpty = shown.isEmpty();
  // With 6 values in the enumeration, 0 shown keys give the empty state, 1 to 5 an add action that
  // can be pressed, and 6 one that cannot.
  const bool canAdd = shown.size() < spec->valueCount();

  WidgetRef body;
  if (isEmpty) {
    auto status = tk::make<tavik::NullStatus>(illustrationOf(spec->illustration()));
    status->title = messages.nullTip(spec->entries(messages));
    status->message = spec->description(messages);
    status->action = tk::make<tavik::TonalButton>(tavik::TonalButtonSize::bar, spec->addEntry(messages),
                                                  _guard.bind([this] { add(); }), addGlyph());
    body = status;
  } else {
    body = tk::make<_OverrideList>(spec);
  }
  auto scaffold = tk::make<Scaffold>(body);
  scaffold->title = spec->title(messages);
  // The empty state carries its own add button, so the scaffold gets one only beside a list.
  if (!isEmpty) {
    tavik::IconButtonData addAction;
    addAction.glyph = addGlyph();
    addAction.tooltip = spec->addEntry(messages);
    if (canAdd) addAction.onPressed = tavik::ActionRef(_guard.bind([this] { add(); }));
    scaffold->actions.push_back(addAction);
  }
  if (spec->hasQuickEdit()) {
    tavik::IconButtonData edit;
    edit.glyph = pencilGlyph();
    edit.tooltip = messages.quickEdit();
    edit.onPressed = tavik::ActionRef(_guard.bind([this] { quickEdit(); }));
    scaffold->actions.push_back(edit);
  }
  return scaffold;
}

void OverrideViewState::add() { showOverrideAddSheet(context(), widget().spec, _guard.token()); }

void OverrideViewState::quickEdit() {
  // This copies the shared pointer where the builds take a reference: the apply callback runs
  // later, when this widget may have been replaced.
  const auto spec = widget().spec;
  ProviderContainer* container = &StateScope::containerOf(context());
  // The same opening text fills the editor and goes back with the edit, so the merge gets what the
  // user started from beside the current record.
  const QString opening = spec->readQuickEditText(*container);
  // The coroutine never waits, so its captures are read before the call returns. With a `co_await`
  // ahead of them, the lambda object itself would have to outlive the wait.
  QuickEditApply apply = [container, spec, opening](QString edited) -> QCoro::Task<void> {
    // Text that cannot be read throws here; the coroutine stores the exception in its task, where
    // it reaches whoever awaits it.
    spec->applyQuickEdit(*container, opening, edited);
    co_return;
  };
  showQuickEdit(context(), std::move(apply), opening, spec->title(AppLocalizations::of(context())), std::nullopt,
                Language::yaml, spec->schema());
}

}  // namespace ov
