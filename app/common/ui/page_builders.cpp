/*
 * Wraps a function as a page builder and, for a navigation item, runs the item's builder to get
 * the view of its page.
 */
#include "app/common/ui/page_builders.h"

#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

class FunctionPageBuilder final : public ViewPageBuilder {
 public:
  explicit FunctionPageBuilder(std::function<tk::WidgetRef(tk::BuildContext&)> build) : _build(std::move(build)) {}
  tk::WidgetRef build(tk::BuildContext& context) const override { return _build(context); }

 private:
  std::function<tk::WidgetRef(tk::BuildContext&)> _build;
};

}  // namespace

PageBuilderRef pageBuilder(std::function<tk::WidgetRef(tk::BuildContext&)> build) {
  return PageBuilderRef(std::make_shared<FunctionPageBuilder>(std::move(build)));
}

tk::WidgetRef buildNavigationPage(const NavigationItem& item, tk::BuildContext& context) {
  // A builder that is absent or of another type gives no view, so the item falls through to an
  // empty box.
  if (const auto* builder = item.builder.as<ViewPageBuilder>()) return builder->build(context);
  return tk::SizedBox::shrink();
}

}  // namespace ov
