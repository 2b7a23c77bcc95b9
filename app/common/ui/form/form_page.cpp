#include "app/common/ui/form/form_page.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/error_banner.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/form/form_row.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

tavik::IconButtonData FormPage::saveButton(tk::BuildContext& context) const {
  tavik::IconButtonData button;
  button.glyph = checkGlyph();
  if (onSave && !isLoading) button.onPressed = tavik::ActionRef(onSave);
  button.tooltip = saveLabel ? *saveLabel : AppLocalizations::of(context).save();
  button.isLoading = isLoading;
  return button;
}

tk::WidgetRef FormPage::build(tk::BuildContext& context) const {
  std::vector<tk::WidgetRef> items;
  items.reserve(children.size() + 1);
  items.push_back(tk::make<ErrorBanner>(error));  // no height without a text
  items.insert(items.end(), children.begin(), children.end());
  auto column = tk::make<tk::Column>(std::move(items));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  // The first section is marked `atTop` (its title has no top padding of its own), so it starts
  // where a page's content does, below the bar; a shown banner brings its own header padding.
  const double top = error ? sectionsTopPadding(context) : contentTopPadding(context);
  auto body = tk::make<tk::SingleChildScrollView>(
      tk::make<tk::Padding>(insets.page(top, tavik::BuildContextExtension::bottomInset(context) + 20), column));
  auto scaffold = tk::make<Scaffold>(body);
  scaffold->title = title;
  scaffold->actions = actions;
  // The confirmation: inside a form sheet that asks for foot actions it becomes the
  // "Cancel" and save pair at the bottom, elsewhere it stays in the bar.
  scaffold->confirmAction = saveButton(context);
  return scaffold;
}

}  // namespace ov
