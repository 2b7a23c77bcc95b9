#pragma once

// The advanced configuration hub: a first section leading to the network, DNS, added-rules and
// script pages, then "Custom" leading to the user's own proxies, rule providers, filters and
// icon sets. It holds no setting; the bar shows the MITM modules' busy flag.

#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace ov {

class AdvancedConfigView final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The rows' leading glyphs, on the 24 grid.
namespace AdvancedGlyphs {
const Glyph& network();        // a globe on a stand of links
const Glyph& dns();            // a name label
const Glyph& addedRules();     // a list with a plus
const Glyph& script();         // a page of code
const Glyph& proxies();        // a server stack
const Glyph& ruleProviders();  // a stack of layers
const Glyph& filters();        // a funnel
const Glyph& iconSets();       // four tiles
}  // namespace AdvancedGlyphs

}  // namespace ov
