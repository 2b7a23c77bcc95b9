/*
 * Answers layout questions from the nearest view scope and decides which dependants a changed
 * scope rebuilds. The listening accessors register for the one aspect they read, and each has a
 * fallback for a context without a scope. On a change, the first check asks whether anything
 * differs at all, and the second filters by the aspects a dependant has named.
 */
#include "app/tavik_ui/app_root/view_scope.h"

#include "toolkit/widgets/media_query.h"

namespace tavik {

namespace {
constexpr double kMobileWidth = 600;

bool mobileByWidth(tk::BuildContext& context) {
  const tk::MediaQueryData* m = tk::MediaQuery::maybeOf(context);
  // Without media data the view does not count as mobile.
  return m && m->size.width() <= kMobileWidth;
}
}  // namespace

bool ViewScope::updateShouldNotify(const tk::InheritedWidget& oldWidget) const {
  const auto& old = static_cast<const ViewScope&>(oldWidget);
  // This check is coarse: a change of height alone passes it, but then matches no aspect below, as
  // the insets come from the width.
  return old.size != size || old.isMobile != isMobile || old.windowControls != windowControls;
}

bool ViewScope::updateShouldNotifyDependent(const tk::InheritedWidget& oldWidget, const std::vector<QVariant>& aspects) const {
  const auto& old = static_cast<const ViewScope&>(oldWidget);
  // One changed aspect is enough to rebuild, and an empty list of aspects gives false.
  for (const QVariant& a : aspects) {
    switch (ViewScopeAspect(a.toInt())) {
      case ViewScopeAspect::isMobile:
        if (old.isMobile != isMobile) return true;
        break;
      case ViewScopeAspect::windowControls:
        if (old.windowControls != windowControls) return true;
        break;
      case ViewScopeAspect::listInsets:
        // Compares the resulting insets and not the width, so a resize that leads to the same
        // insets rebuilds nobody for this aspect.
        if (old.listInsets() != listInsets()) return true;
        break;
    }
  }
  return false;
}

const ViewScope* ViewScope::maybeOf(tk::BuildContext& context) { return context.getInheritedWidgetOfExactType<ViewScope>(); }

bool ViewScope::isMobileOf(tk::BuildContext& context, bool listen) {
  const ViewScope* scope = listen ? context.dependOnInheritedWidgetOfExactType<ViewScope>(QVariant(int(ViewScopeAspect::isMobile)))
                                  : maybeOf(context);
  return scope ? scope->isMobile : mobileByWidth(context);
}

std::optional<ListInsets> ViewScope::listInsetsOf(tk::BuildContext& context) {
  // This first lookup adds no dependency. It proves that a scope exists, so the result of the
  // second can be used without a null check.
  if (!maybeOf(context)) return std::nullopt;
  return context.dependOnInheritedWidgetOfExactType<ViewScope>(QVariant(int(ViewScopeAspect::listInsets)))->listInsets();
}

QSizeF ViewScope::windowControlsOf(tk::BuildContext& context) {
  // A default QSizeF measures -1 by -1, not 0 by 0, and isEmpty() is true for it.
  if (!maybeOf(context)) return {};
  return context.dependOnInheritedWidgetOfExactType<ViewScope>(QVariant(int(ViewScopeAspect::windowControls)))->windowControls;
}

}  // namespace tavik
