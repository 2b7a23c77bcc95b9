/*
 * Builds two gallery pages about lists: one compares two ways to get a scrollbar, the other lets
 * rows be dragged into a new order. On the first page, one scroll controller joins the long list
 * to its floating bar, while the short list takes its bar from the configuration around it. On the
 * second, the state object holds the names, the list reports a move as two indexes, and the state
 * reorders its vector inside setState.
 */
#include "pages.h"

#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/scroll/floating_scrollbar.h"
#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "app/tavik_ui/sort/sortable.h"
#include "toolkit/navigation/overlay.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

#include <cmath>

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// The 100,000-row list under a floating scrollbar whose pill names the row a drag arrives at,
// beside a short list that gets its bar from the scroll behaviour.
WidgetRef scrollbarsPage() {
  constexpr int kRows = 100000;
  auto controller = std::make_shared<tk::ScrollController>();
  // Bar and list must share this controller, or the thumb would not follow the rows. The label
  // maps a fraction to a row index from 0 to 99,999: 0.5 gives 49,999.5, which lround takes to
  // 50,000.
  auto floating = tk::make<FloatingScrollbar>(
      controller, [](double f) { return QStringLiteral("Row %1").arg(std::lround(f * (kRows - 1))); },
      longList(kRows, controller));
  floating->thumbVisibility = true;

  auto shortList = tk::make<TavikListView>(40, [](tk::BuildContext&, int i) -> WidgetRef {
    auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Item %1").arg(i + 1)));
    row->onTap = [] {};
    return row;
  });
  shortList->padding = tk::EdgeInsets{20, 12, 20, 12};
  // The configuration encloses the short list alone, so the behaviour does not reach the floating
  // one.
  auto behaviour = tk::make<tk::ScrollConfiguration>(std::make_shared<ShowBarScrollBehavior>(), shortList);

  // The inner Expanded gives the body the height left under the header. The outer one shares out
  // the row's width, so the result has to be placed directly in a Row or Column.
  auto column = [](const QString& title, WidgetRef body) -> WidgetRef {
    auto c = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<ListHeader>(title), tk::make<tk::Expanded>(std::move(body))});
    c->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return tk::make<tk::Expanded>(c);
  };
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{
      column(QStringLiteral("Floating scrollbar over 100,000 rows"), floating),
      column(QStringLiteral("A bar from the scroll behaviour"), behaviour),
  });
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return row;
}

// Twenty rows in sort mode: drag a row, or Tab to a handle, Space, then Up and Down.
class SortablePage final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The order of the rows lives only in this state, so a newly created state starts again from
// Provider 1 to Provider 20.
class SortablePageState final : public tk::State<SortablePage> {
 public:
  void initState() override {
    for (int i = 0; i < 20; ++i) _rows.push_back(QStringLiteral("Provider %1").arg(i + 1));
  }
  WidgetRef build(tk::BuildContext&) override {
    // An overlay of its own, as the app's root places one: the lifted row's copy is drawn there.
    return tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{_entry});
  }

 private:
  WidgetRef list() {
    auto list = tk::make<tk::ReorderableList>(
        [this](tk::BuildContext&, int i) -> WidgetRef {
          auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(_rows[size_t(i)]));
          // The number shows the current position and not the row's identity: after a move the
          // names change places while the numbers still run from 1 to 20.
          row->trailing = tk::make<tk::Text>(QString::number(i + 1));
          row->onTap = [] {};
          return tk::make<tk::Padding>(tk::EdgeInsets{20, 2, 20, 2}, tk::make<SortableItem>(i, row));
        },
        int(_rows.size()),
        [this](int from, int to) {
          // `to` counts in the list with the row already taken out. With A B C D, moving 0 to 2
          // erases A, leaving B C D, then inserts at 2 for B C A D. The name is copied first
          // because erase destroys the original.
          setState([&] {
            QString moved = _rows[size_t(from)];
            _rows.erase(_rows.begin() + from);
            _rows.insert(_rows.begin() + to, moved);
          });
        });
    return tk::make<SortModeScope>(true, list);
  }
  // Kept as a member so that every build hands the overlay the same entry. The builder reads _rows
  // only when called, so it does not matter that _rows is declared after it.
  tk::OverlayEntryRef _entry = std::make_shared<tk::OverlayEntry>([this](tk::BuildContext&) { return list(); });
  std::vector<QString> _rows;
};

std::unique_ptr<tk::StateBase> SortablePage::createState() const { return std::make_unique<SortablePageState>(); }

}  // namespace

std::vector<KitGalleryPage> scrollPages() {
  return {
      {QStringLiteral("Scrollbars"), scrollbarsPage},
      {QStringLiteral("Sortable list"), [] { return WidgetRef(tk::make<SortablePage>()); }},
  };
}

}  // namespace tavik::gallery
