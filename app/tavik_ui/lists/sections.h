#pragma once
#include "app/tavik_ui/lists/item_positions.h"
#include "toolkit/widgets/component.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tavik {

// The items in a stretched column, each told its place in the group.
tk::WidgetRef generateGroup(const std::vector<tk::WidgetRef>& items);

struct SectionOptions {
  bool atTop = false;  // the section is the first thing on the page
  std::optional<QString> footer;
  bool last = false;   // the section ends the page
  std::optional<QString> title;
};

// Header (or, without a title and away from the top, a section gap), group and footer in a
// column. An empty section shows nothing but an empty column.
tk::WidgetRef generateSection(const std::vector<tk::WidgetRef>& items, const SectionOptions& options = {});

// A section whose rows, each identified by its widget's key, grow in when they appear and close
// up in place when they go: the header (or, without a title, a section gap), the animated group
// and the footer when one is given. Header, gap and footer show only while there are entries;
// rows that are leaving as the last ones go still close up where they were.
tk::WidgetRef generateAnimatedSection(std::vector<tk::WidgetRef> entries, std::optional<QString> title,
                                      std::optional<QString> footer = std::nullopt);

// The same for a scroll view made of slivers: the header, a lazily built group and the footer,
// in order (the caller puts them in its viewport). Nothing for an empty section.
std::vector<tk::WidgetRef> generateSliverSection(std::function<tk::WidgetRef(tk::BuildContext&, int)> builder, int count,
                                                 const SectionOptions& options = {});

}  // namespace tavik
