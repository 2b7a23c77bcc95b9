/*
 * Turns a flat list of failures into one scrollable page of sections. The sheet's build groups the
 * failures and passes the groups to FailureList, whose state builds a section from each group in
 * the order given. The state looks up its scroll controller before the first build and keeps it
 * across rebuilds.
 */
#include "app/common/ui/failure_details_sheet.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/selection_area.h"

namespace ov {

// Searches the groups made so far for each failure, which keeps the order of first occurrence
// without an index beside the vector. For example (a, "timeout"), (b, "refused"), (c, "timeout")
// gives "timeout" with a and c, then "refused" with b. Repeated labels are kept, and an empty list
// gives no groups.
std::vector<FailureGroup> groupFailures(const QList<UpdatingMessage>& failures) {
  std::vector<FailureGroup> groups;
  for (const UpdatingMessage& failure : failures) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const FailureGroup& g) { return g.message == failure.message; });
    // Inserting may reallocate the vector, so the iterator is taken anew from insert before the
    // append below uses it.
    if (it == groups.end()) it = groups.insert(groups.end(), FailureGroup{failure.message, {}});
    it->labels.append(failure.label);
  }
  return groups;
}

namespace {

// The page's list; its scroll controller is the sheet's while it is in a bottom sheet.
class FailureList final : public tk::StatefulWidget {
 public:
  explicit FailureList(std::vector<FailureGroup> groups) : groups(std::move(groups)) {}
  std::vector<FailureGroup> groups;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FailureListState final : public tk::State<FailureList> {
 public:
  void didChangeDependencies() override {
    // This hook can run again when something inherited changes; the check keeps the controller
    // already found, and a lookup that gave none is repeated.
    if (!_controller) _controller = tavik::sheetScrollController(context());
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    const auto& groups = widget().groups;
    std::vector<tk::WidgetRef> sections;
    for (size_t i = 0; i < groups.size(); ++i) {
      std::vector<tk::WidgetRef> rows;
      for (const QString& label : groups[i].labels) rows.push_back(tk::make<tavik::DecorationListItem>(tk::make<tavik::TooltipLabel>(label, std::nullopt, 1)));
      tavik::SectionOptions options;
      // With a single group, index 0 is both the top and the last section, so both flags are set.
      options.atTop = i == 0;
      options.footer = groups[i].message;
      options.last = i + 1 == groups.size();
      sections.push_back(tavik::generateSection(rows, options));
    }
    auto column = tk::make<tk::Column>(std::move(sections));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    auto padded = tk::make<tk::Padding>(insets.page(sectionsTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 20), column);
    return tk::make<tk::SelectionArea>(tk::make<tk::SingleChildScrollView>(padded, _controller));
  }

 private:
  std::shared_ptr<tk::ScrollController> _controller;
};

std::unique_ptr<tk::StateBase> FailureList::createState() const { return std::make_unique<FailureListState>(); }

}  // namespace

tk::WidgetRef _FailureDetailsSheet::build(tk::BuildContext& context) const {
  return tk::make<tavik::DetailSheet>(AppLocalizations::of(context).errorDetails(), tk::make<FailureList>(groupFailures(failures)));
}

}  // namespace ov
