/*
 * Filters the sections in each build by the query and by the choices already gone, locates the
 * current choice in the result and lays everything out as slivers of one viewport. A tap goes to
 * handleSelected, which reports the value and, in the remove-on-select way, starts the row's exit.
 * When that exit ends, handleLeft adds the value to _left, and the next build filters the row out.
 * Callbacks that can arrive late are bound through _guard, which dispose closes.
 */
#pragma once

// The app's one picker: a sheet page listing choices in titled sections, the current choice
// marked and scrolled into view, a search field once the list is long, and the chosen value
// reported. In the remove-on-select way each chosen value leaves the list and the sheet closes
// itself when none is left.

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/search.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/motion/animated_entries.h"
#include "app/tavik_ui/motion/item_position.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/selection/selection_mark.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

// Choices are told apart by value alone, so T needs an equality operator, and a value should occur
// only once in a section.
template <class T>
struct SelectionSection {
  std::optional<QString> title;  // none: the section starts with a plain gap
  QList<T> items;                // in display order
  // A choice's subtitle, also searched.
  std::function<std::optional<QString>(tk::BuildContext&, const T&)> subtitleOf;
};

// More choices than this in all offer a search field.
inline constexpr qsizetype kSelectionSearchFrom = 10;

// Counts choices, not sections: sections of 4, 0 and 6 choices give 10.
template <class T>
qsizetype selectionCountOf(const QList<SelectionSection<T>>& sections) {
  qsizetype n = 0;
  for (const auto& s : sections) n += s.items.size();
  return n;
}

// The sections with the choices that are not in `left` and match `query` (every term in the
// label or subtitle, lower-cased; titles are not searched); sections left empty are dropped.
template <class T>
QList<SelectionSection<T>> matchingSelectionSections(tk::BuildContext& context, const QList<SelectionSection<T>>& sections,
                                                     const std::function<QString(const T&)>& labelOf,
                                                     const SearchQuery& query, const QList<T>& left) {
  // With nothing to filter the input is returned as it is, so a section handed in empty is dropped
  // only once a query or a removed choice exists.
  if (query.isEmpty() && left.isEmpty()) return sections;
  QList<SelectionSection<T>> out;
  for (const auto& section : sections) {
    // The kept section takes the title and subtitle function along, so its rows look the same as
    // in the unfiltered list.
    SelectionSection<T> kept{section.title, {}, section.subtitleOf};
    for (const T& item : section.items) {
      if (left.contains(item)) continue;
      if (!query.isEmpty()) {
        SearchTexts texts{labelOf(item)};
        if (section.subtitleOf) texts.append(section.subtitleOf(context, item));
        if (!query.matches(texts)) continue;
      }
      kept.items.append(item);
    }
    if (!kept.items.isEmpty()) out.append(std::move(kept));
  }
  return out;
}

// Declared ahead because createState, defined inside the widget class, names the state class.
template <class T>
class SelectionSheetState;

template <class T>
class SelectionSheet final : public tk::StatefulWidget {
 public:
  // labelOf and onSelected are called without a check and must be set. The remaining fields are
  // optional and are filled in after construction.
  SelectionSheet(QString title, QList<SelectionSection<T>> sections, std::function<QString(const T&)> labelOf,
                 std::function<void(const T&)> onSelected, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), title(std::move(title)), sections(std::move(sections)),
        labelOf(std::move(labelOf)), onSelected(std::move(onSelected)) {}
  QString title;
  QList<SelectionSection<T>> sections;
  std::function<QString(const T&)> labelOf;
  std::function<void(const T&)> onSelected;
  // Wraps the finished label of a row, for example to put something beside it; when empty, the
  // label is used as it is.
  std::function<tk::WidgetRef(const T&, tk::WidgetRef label)> decorate;
  // The current choice, read on every build; what it watches rebuilds the sheet.
  std::function<std::optional<T>(StateWatches&, tk::BuildContext&)> selectedOf;
  std::optional<QString> emptyText;
  tk::WidgetRef status;  // shown in place of the list while the choices load
  bool removeOnSelect = false;

  std::unique_ptr<tk::StateBase> createState() const override { return std::make_unique<SelectionSheetState<T>>(); }
};

// Owns what outlives a single build: the query, the exits under way, the choices already gone and
// the one-time reveal of the current choice.
template <class T>
class SelectionSheetState final : public tk::State<SelectionSheet<T>> {
 public:
  void initState() override {
    _controller = tavik::sheetScrollController(this->context());
    _listController = std::make_shared<tk::SliverListController>();
  }
  void dispose() override {
    // The guard closes before the transitions are destroyed, so that their teardown does not lead
    // back into handleLeft.
    _guard.close();
    _transitions.reset();  // every running exit, before the ticker provider goes
  }

  bool offersSearch() const {
    // The count covers all sections of the widget, before filtering: 9 choices offer no field, 10
    // do. A query in use keeps the field even if the widget now has fewer choices, so the user can
    // still clear it.
    return !_query.isEmpty() || selectionCountOf(this->widget().sections) >= kSelectionSearchFrom;
  }
  const SearchQuery& query() const { return _query; }
  void search(const QString& text) {
    this->setState([&] {
      // The raw text is kept beside the parsed query because the next build hands it back to the
      // search field.
      _queryText = text;
      _query = SearchQuery(text);
    });
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const auto& w = this->widget();
    // Without selectedOf there is no current choice, so no row is marked and nothing is revealed.
    const std::optional<T> selected = w.selectedOf ? w.selectedOf(_watches, context) : std::nullopt;
    const auto sections = matchingSelectionSections<T>(context, w.sections, w.labelOf, _query, _left);
    const auto located = locate(sections, selected);
    // Only the first build that finds the choice and is past loading schedules the reveal.
    // _revealed then stays true, so a later search or a new choice does not move the list under
    // the user. The jump waits for the end of the frame because rows have a size and position only
    // after layout.
    if (!_revealed && located && !w.status) {
      _revealed = true;
      _pendingReveal = located->second;
      tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { revealPending(); }));
    }

    std::vector<tk::WidgetRef> slivers;
    slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, sectionsTopPadding(context))));
    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    for (qsizetype s = 0; s < sections.size(); ++s) {
      const auto& section = sections[s];
      tk::WidgetRef header = section.title ? tk::WidgetRef(tk::make<tavik::ListHeader>(*section.title))
                                           : tk::WidgetRef(tk::make<tavik::ListSectionGap>());
      if (w.removeOnSelect) {
        std::vector<T> keys(section.items.begin(), section.items.end());
        // The transitions learn the section's rows here, before headerAnimationOf below and
        // buildItem later ask them about those rows.
        transitions().place(keys);
        if (auto animation = headerAnimationOf(section)) header = tk::make<tavik::EntryTransition>(animation, true, header);
      }
      slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::Padding>(insets.page(), header)));
      const bool holdsSelection = located && located->first == s;
      // The rows are built after this function has returned, so the builder holds its own copy of
      // the section, not a reference into the local list.
      auto list = tk::make<tavik::SliverTavikList>(
          static_cast<int>(section.items.size()),
          [this, section, selected, holdsSelection, insets](tk::BuildContext& c, int index) -> tk::WidgetRef {
            // Slivers take no padding: each row carries the page's side insets.
            return tk::make<tk::Padding>(insets.page(), buildItem(c, section, index, selected, holdsSelection));
          });
      list->estimatedExtent = 64;
      // The pending index counts within its own section, so the controller must sit on that
      // section's list: the third choice of the second section is index 2, however many choices
      // the first one has.
      if (holdsSelection) list->listController = _listController;
      slivers.push_back(list);
    }
    slivers.push_back(tk::make<tk::SliverToBoxAdapter>(
        tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context) + 20)));
    auto view = tk::make<tk::Scrollable>(
        [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
        _controller);

    const bool noMatch = sections.isEmpty();
    const bool searching = !_query.isEmpty();
    const AppLocalizations t = AppLocalizations::of(context);
    // An empty result counts as empty only if there is a text for it or a query is on. With
    // neither, the switcher is left with the list itself, which then has no rows.
    auto switcher = tk::make<tavik::NullStatusSwitcher>(static_cast<bool>(w.status),
                                                        noMatch && (w.emptyText.has_value() || searching), searching, view);
    switcher->loadingStatus = w.status;
    switcher->noResultsTitle = t.noSearchResults();
    if (w.emptyText) {
      auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::data));
      empty->title = *w.emptyText;
      switcher->emptyStatus = empty;
    }

    auto scaffold = tk::make<Scaffold>(switcher);
    scaffold->title = w.title;
    if (offersSearch()) {
      // Each build makes a new search state, so the text typed so far is passed along; an empty
      // text becomes nullopt.
      scaffold->searchState = std::make_shared<AppBarSearchState>(
          _guard.bind([this](const QString& text) { search(text); }),
          _queryText.isEmpty() ? std::nullopt : std::optional<QString>(_queryText));
    }
    return scaffold;
  }

 private:
  // The section and index of the current choice among the matching sections.
  static std::optional<std::pair<qsizetype, int>> locate(const QList<SelectionSection<T>>& sections,
                                                         const std::optional<T>& selected) {
    // Sections are tried in display order and the first hit wins. With sections {a, b} and {c, d},
    // the choice d gives section 1, index 1. A choice hidden by the query is not found, and then
    // no row carries the global key.
    if (!selected) return std::nullopt;
    for (qsizetype s = 0; s < sections.size(); ++s) {
      const auto i = sections[s].items.indexOf(*selected);
      if (i >= 0) return std::pair{s, static_cast<int>(i)};
    }
    return std::nullopt;
  }

  tk::WidgetRef buildItem(tk::BuildContext& context, const SelectionSection<T>& section, int index,
                          const std::optional<T>& selected, bool holdsSelection) {
    const auto& w = this->widget();
    const T& value = section.items[index];
    auto label = tk::make<tk::Text>(w.labelOf(value));
    label->maxLines = 1;
    label->overflow = tk::TextOverflow::ellipsis;
    auto row = tk::make<tavik::DecorationListItem>(w.decorate ? w.decorate(value, label) : tk::WidgetRef(label));
    if (section.subtitleOf) {
      if (const auto subtitle = section.subtitleOf(context, value)) {
        auto text = tk::make<tk::Text>(*subtitle);
        text->maxLines = 2;
        text->overflow = tk::TextOverflow::ellipsis;
        row->subtitle = text;
      }
    }
    const bool isSelected = selected && *selected == value;
    row->selected = isSelected;
    if (isSelected) row->trailing = tk::make<tavik::SelectionCheck>();
    // The tap can come long after this call, so it captures the value by copy and not the
    // reference into the section.
    row->onTap = _guard.bind([this, value] { handleSelected(value); });
    const int count = static_cast<int>(section.items.size());
    // A global key may be in the tree only once. If the same value also stands in another section,
    // both rows are marked as selected, but only the one locate found gets the key.
    tk::KeyRef key = (isSelected && holdsSelection) ? tk::KeyRef(_selectedKey) : tk::KeyRef(nullptr);
    if (!w.removeOnSelect) return tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(index, count), row, key);
    // A row keeps the corners it had while its neighbours leave.
    auto& moves = transitions();
    auto positioned = tk::make<tavik::ItemPositionProvider>(moves.positionOf(value), row);
    return tk::make<tavik::EntryTransition>(moves.animationOf(value), moves.isLeaving(value), positioned, key);
  }

  // Created on demand, so a picker that does not remove its choices never has one. The callback
  // given here is how the end of an exit reaches handleLeft.
  tavik::EntryTransitions<T>& transitions() {
    if (!_transitions) {
      _transitions = std::make_unique<tavik::EntryTransitions<T>>(_guard.bind([this](const T& value) { handleLeft(value); }), *this);
    }
    return *_transitions;
  }

  // When every choice of a section is leaving, the header leaves with the last of them to go.
  tk::AnimationControllerRef headerAnimationOf(const SelectionSection<T>& section) {
    // A null result means the header is shown without a transition, which holds as long as one
    // choice of the section stays.
    if (!_transitions || section.items.isEmpty()) return nullptr;
    for (const T& item : section.items) {
      if (!_transitions->isLeaving(item)) return nullptr;
    }
    // Going backwards finds the exit that started last. For a section {a, b} and the order a, x, b
    // this is the animation of b. Values already gone remain in the order but are no longer in the
    // filtered section, so they are passed over.
    for (auto it = _leavingOrder.rbegin(); it != _leavingOrder.rend(); ++it) {
      if (section.items.contains(*it)) return _transitions->animationOf(*it);
    }
    return nullptr;
  }

  // Runs when a row's exit has ended. The value must be in _left before the rebuild, or the row
  // would be built once more.
  void handleLeft(const T& value) {
    _left.append(value);
    if (this->mounted()) this->setState();
  }

  void handleSelected(const T& value) {
    const auto& w = this->widget();
    w.onSelected(value);
    if (!w.removeOnSelect) return;
    // Goes through the widget's full sections, so a choice hidden by the search still keeps the
    // sheet open. With a, b and c, where a has left and b is leaving, choosing c finds nothing
    // else and closes the sheet.
    bool othersLeft = false;
    for (const auto& section : w.sections) {
      for (const T& item : section.items) {
        if (!(item == value) && !_left.contains(item) && !transitions().isLeaving(item)) othersLeft = true;
      }
    }
    if (!othersLeft) {
      // The last choice closes the sheet at once, without an exit.
      tavik::BuildContextExtension::safeNestedPop(this->context());
      return;
    }
    // The exit and its place in the order are both recorded before the rebuild, because
    // headerAnimationOf needs the two together to find the animation of the header.
    transitions().leave(value, tavik::BuildContextExtension::motionDuration(this->context(), kLeave));
    _leavingOrder.push_back(value);
    this->setState();
  }

  void revealPending() {
    // Runs after the frame, when the list may have given way to a status or the sheet may be gone;
    // jumping needs an attached list.
    if (!_pendingReveal || !this->mounted() || !_listController->isAttached()) return;
    const int index = *_pendingReveal;
    _pendingReveal.reset();
    // A row already fully in view stays where it is; any other is centred.
    if (tk::Element* row = _selectedKey->currentElement()) {
      auto* box = dynamic_cast<tk::RenderBox*>(row->findRenderObject());
      auto* page = dynamic_cast<tk::RenderBox*>(this->context().findRenderObject());
      if (box && page && box->hasSize() && page->hasSize()) {
        // Both rectangles are in the page's coordinates, with the page starting at (0, 0). In a
        // page 600 high, a row from 500 to 564 stays, while one from 560 to 624 sticks out and is
        // centred.
        const QRectF rowRect(box->localToGlobal(QPointF(), page), box->size());
        if (QRectF(QPointF(), page->size()).contains(rowRect)) return;
      }
    }
    _listController->jumpToIndex(index, 0.5);
  }

  // The full length of an exit; handleSelected passes it through motionDuration, which decides the
  // length actually used.
  static constexpr tk::Duration kLeave = std::chrono::milliseconds(300);

  StateWatches _watches{this};
  std::unique_ptr<tavik::EntryTransitions<T>> _transitions;  // made on first use
  std::vector<T> _leavingOrder;                               // in the order the exits started
  tk::ScrollControllerRef _controller;
  tk::SliverListControllerRef _listController;
  tk::GlobalKeyRef _selectedKey = tk::makeGlobalKey();
  // Choices whose exit has ended. Nothing takes a value out again, so it stays hidden for the life
  // of this state even though the widget's sections still list it.
  QList<T> _left;
  QString _queryText;
  SearchQuery _query;
  bool _revealed = false;
  // The index inside the section that holds the current choice, set by build and taken by
  // revealPending.
  std::optional<int> _pendingReveal;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
