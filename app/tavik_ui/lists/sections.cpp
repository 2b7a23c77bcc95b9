/*
 * Assembles list sections from a header or gap, a group of rows and a footer, as box columns or as
 * slivers. Rows are wrapped in an ItemPositionProvider with their place in the group, by
 * generateGroup for ready-made items and inside the lazy builder for slivers. The animated variant
 * hands its entries to AnimatedEntries instead.
 */
#include "app/tavik_ui/lists/sections.h"

#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/motion/animated_entries.h"
#include "toolkit/widgets/basic.h"

namespace tavik {

tk::WidgetRef generateGroup(const std::vector<tk::WidgetRef>& items) {
  std::vector<tk::WidgetRef> children;
  const int n = int(items.size());
  for (int i = 0; i < n; ++i) children.push_back(tk::make<ItemPositionProvider>(itemPositionOf(i, n), items[size_t(i)]));
  auto column = tk::make<tk::Column>(children);
  static_cast<tk::Column&>(*column).crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

tk::WidgetRef generateSection(const std::vector<tk::WidgetRef>& items, const SectionOptions& options) {
  std::vector<tk::WidgetRef> children;
  if (!items.empty()) {
    if (options.title) {
      auto header = tk::make<ListHeader>(*options.title);
      static_cast<ListHeader&>(*header).atTop = options.atTop;
      children.push_back(header);
    } else if (!options.atTop) {
      children.push_back(tk::make<ListSectionGap>());
    }
  }
  // The group is added even without items, which leaves an empty column inside the section's
  // column.
  children.push_back(generateGroup(items));
  if (!items.empty() && options.footer) children.push_back(tk::make<ListFooter>(*options.footer, options.last));
  return tk::make<tk::Column>(children);
}

tk::WidgetRef generateAnimatedSection(std::vector<tk::WidgetRef> entries, std::optional<QString> title,
                                      std::optional<QString> footer) {
  // Read before the entries are moved into AnimatedEntries, because the footer test after the move
  // still needs the answer.
  const bool any = !entries.empty();
  std::vector<tk::WidgetRef> children;
  if (any && title)
    children.push_back(tk::make<ListHeader>(*title));
  else if (any)
    children.push_back(tk::make<ListSectionGap>());
  // Keyed, so the rows keep their animations when the header or footer comes or goes beside them.
  children.push_back(tk::make<AnimatedEntries>(std::move(entries), true, tk::valueKey("entries")));
  if (any && footer) children.push_back(tk::make<ListFooter>(*footer));
  return tk::make<tk::Column>(children);
}

std::vector<tk::WidgetRef> generateSliverSection(std::function<tk::WidgetRef(tk::BuildContext&, int)> builder, int count,
                                                 const SectionOptions& options) {
  // An empty section still yields one sliver, an adapter without a child, so the returned vector
  // is never empty.
  if (count <= 0) return {tk::make<tk::SliverToBoxAdapter>()};
  std::vector<tk::WidgetRef> slivers;
  if (options.title) {
    auto header = tk::make<ListHeader>(*options.title);
    static_cast<ListHeader&>(*header).atTop = options.atTop;
    slivers.push_back(tk::make<tk::SliverToBoxAdapter>(header));
  } else if (!options.atTop) {
    slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<ListSectionGap>()));
  }
  // Rows are built on demand after this function has returned, so the builder and the count are
  // captured by value. The count also fixes which row is the last of the group: a changed count
  // needs newly generated slivers.
  slivers.push_back(tk::make<SliverTavikList>(count, [builder, count](tk::BuildContext& context, int i) -> tk::WidgetRef {
    return tk::make<ItemPositionProvider>(itemPositionOf(i, count), builder(context, i));
  }));
  if (options.footer) slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<ListFooter>(*options.footer, options.last)));
  return slivers;
}

}  // namespace tavik
