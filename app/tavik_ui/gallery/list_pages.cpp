/*
 * Builds the gallery's list pages: single rows, grouped sections and one very long list. The small
 * helpers make the parts: item() fills a row from strings, and page() sets finished widgets in a
 * scrolling column of limited width. The first two pages build their few rows at once, while
 * longList() gives the list a callback that makes a row from its index. longListRow() stays
 * outside the unnamed namespace because the page with two long lists builds its rows with it too.
 */
#include "pages.h"

#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/rows/list_row.h"
#include "app/tavik_ui/rows/separators.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

WidgetRef text(const QString& s) { return tk::make<tk::Text>(s); }

WidgetRef dot(const QColor& c, double size = 24) {
  tk::BoxDecoration d;
  d.color = c;
  d.shape = tk::BoxShape::circle;
  return tk::make<tk::SizedBox>(size, size, tk::make<tk::DecoratedBox>(d));
}

// An empty string leaves its slot unset, so the "Port" row below gets a trailing value and no
// subtitle.
WidgetRef item(const QString& title, const QString& subtitle = {}, const QString& value = {}, bool emphasized = false) {
  auto row = tk::make<DecorationListItem>(text(title));
  if (!subtitle.isEmpty()) row->subtitle = text(subtitle);
  if (!value.isEmpty()) row->trailing = text(value);
  row->leading = dot(emphasized ? QColor(0xB3261E) : QColor(0x6750A4));
  row->emphasized = emphasized;
  row->onTap = [] {};
  return row;
}

// Stretch makes each child as wide as the 560 box, which Align keeps centred when the window is
// wider. The column takes only the height of its children, since it sits inside a scroll view.
WidgetRef page(std::vector<WidgetRef> children) {
  auto c = tk::make<tk::Column>(std::move(children));
  c->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  c->mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::SingleChildScrollView>(
      tk::make<tk::Padding>(tk::EdgeInsets{20, 0, 20, 24}, tk::make<tk::Align>(tk::Alignment::topCenter(),
                                                                                tk::make<tk::SizedBox>(560.0, std::nullopt, c))));
}

WidgetRef listRowsPage() {
  auto plain = tk::make<ListRow>(text(QStringLiteral("A title alone")));
  auto withParts = tk::make<ListRow>(text(QStringLiteral("Leading, subtitle and value")));
  withParts->leading = dot(QColor(0x386A20));
  withParts->subtitle = text(QStringLiteral("The subtitle sits under the title"));
  withParts->trailing = text(QStringLiteral("Value"));
  auto longValue = tk::make<ListRow>(text(QStringLiteral("Long value")));
  longValue->trailing = text(QStringLiteral("A trailing value far too long to fit beside its title in one line"));
  auto top = tk::make<ListRow>(text(QStringLiteral("Leading on top")));
  // The dot is twice the default 24, which gives the row spare height for the top alignment to
  // show in.
  top->leading = dot(QColor(0x7D5260), 48);
  top->alignment = ListRowAlignment::top;
  return page({tk::make<ListHeader>(QStringLiteral("List rows")), plain, tk::make<Divider>(), withParts, tk::make<Divider>(),
               longValue, tk::make<Divider>(), top});
}

WidgetRef sectionsPage() {
  SectionOptions first;
  first.title = QStringLiteral("Connection");
  first.footer = QStringLiteral("Rows of a group share one card outline.");
  SectionOptions second;
  second.title = QStringLiteral("Alone");
  SectionOptions third;
  third.footer = QStringLiteral("A section without a title starts after a gap.");
  // Just the page's final section sets this flag; a section added below must take it over.
  third.last = true;
  return page({
      generateSection({item(QStringLiteral("Mode"), {}, QStringLiteral("Rule")),
                       item(QStringLiteral("Profile"), QStringLiteral("Updated an hour ago"), QStringLiteral("Home")),
                       item(QStringLiteral("Failed check"), QStringLiteral("Emphasized rows drop their lines"), {}, true),
                       item(QStringLiteral("Port"), {}, QStringLiteral("7890"))},
                      first),
      generateSection({item(QStringLiteral("A single row"))}, second),
      generateSection({item(QStringLiteral("First")), item(QStringLiteral("Second"))}, third),
  });
}

}  // namespace

// Row 1 has no subtitle, row 3 has one line, and row 7 has the fallback text plus a second line.
// Row 21, a multiple of both, has "Subtitle of row 21" plus the second line. The result follows
// from i and count alone, so a row built again comes out the same.
tk::WidgetRef longListRow(int i, int count) {
  // Mixed heights: every third row has a subtitle, every seventh a second subtitle line.
  QString subtitle;
  if (i % 3 == 0) subtitle = QStringLiteral("Subtitle of row %1").arg(i);
  // This test must come after the one for three, because it extends whatever text that one left.
  if (i % 7 == 0) subtitle = (subtitle.isEmpty() ? QStringLiteral("Two-line subtitle") : subtitle) + QStringLiteral("\nA second line");
  auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Row %1").arg(i)));
  if (!subtitle.isEmpty()) row->subtitle = tk::make<tk::Text>(subtitle);
  // The value starts over at a thousand: row 1234 shows 234 and row 2000 shows 0.
  row->trailing = tk::make<tk::Text>(QString::number(i % 1000));
  row->onTap = [] {};
  // count must be the total of the list that i indexes, as the row's place in the group is worked
  // out from both.
  return tk::make<ItemPositionProvider>(itemPositionOf(i, count), row);
}

tk::WidgetRef longList(int count, tk::ScrollControllerRef controller, tk::SliverListControllerRef listController,
                       tk::ScrollPhysicsRef physics) {
  // count is captured by value because the view holds the callback after this call has returned.
  auto view = tk::make<TavikListView>(count, [count](tk::BuildContext&, int i) -> WidgetRef { return longListRow(i, count); });
  view->controller = std::move(controller);
  view->listController = std::move(listController);
  view->physics = std::move(physics);
  view->padding = tk::EdgeInsets{20, 12, 20, 12};
  return view;
}

// The entries hold functions, so a page is built when its function is called. longList() takes
// parameters, so a lambda fits it to the argument-free signature.
std::vector<KitGalleryPage> listPages() {
  return {
      {QStringLiteral("List rows"), listRowsPage},
      {QStringLiteral("Sections"), sectionsPage},
      {QStringLiteral("Long list"), [] { return longList(100000); }},
  };
}

}  // namespace tavik::gallery
