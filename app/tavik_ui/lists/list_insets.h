#pragma once
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace tavik {

// The two horizontal insets of list pages, from the view width: `outer` pads a page's content
// on both sides, `inner` is the leading inset of a row's content (and of section headers and
// footers, and the end indent of separators).
struct ListInsets {
  double outer = 16;
  double inner = 16;
  bool operator==(const ListInsets&) const = default;
  // More than 402 wide: 20/20; 400 to 402: 20/16; narrower (or not a number): 16/16.
  static ListInsets forWidth(double width);
  // The view scope's insets (depending on them); without a scope, by the width of the inherited
  // media data (depending on the media size).
  static ListInsets of(tk::BuildContext& context);
  tk::EdgeInsets page(double top = 0, double bottom = 0) const { return {outer, top, outer, bottom}; }
};

}  // namespace tavik
