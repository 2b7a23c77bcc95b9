#pragma once
#include "app/tavik_ui/lists/list_insets.h"
#include "toolkit/widgets/inherited.h"

#include <QSizeF>
#include <optional>

namespace tavik {

// What a dependant of the view scope listens to.
enum class ViewScopeAspect { isMobile, windowControls, listInsets };

// The kit's layout facts of the view, published once around all routed content. Dependants
// name an aspect, so a resize rebuilds only those whose fact changed.
class ViewScope final : public tk::InheritedWidget {
 public:
  ViewScope(QSizeF size, bool isMobile, QSizeF windowControls, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::InheritedWidget(std::move(child), std::move(key)), size(size), isMobile(isMobile), windowControls(windowControls) {}
  QSizeF size;  // logical pixels
  bool isMobile;
  // The window's own caption controls in the top-left corner; empty when it shows none.
  QSizeF windowControls;

  ListInsets listInsets() const { return ListInsets::forWidth(size.width()); }

  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  bool updateShouldNotifyDependent(const tk::InheritedWidget& old, const std::vector<QVariant>& aspects) const override;

  // The nearest scope, without a dependency.
  static const ViewScope* maybeOf(tk::BuildContext& context);
  // The mobile flag; `listen` depends on the isMobile aspect. Without a scope (a view shown
  // outside the app root) the view mode of the media width: at most 600 is mobile.
  static bool isMobileOf(tk::BuildContext& context, bool listen = true);
  // The nearest scope's insets, depending on the listInsets aspect; none without a scope.
  static std::optional<ListInsets> listInsetsOf(tk::BuildContext& context);
  // Empty without a scope.
  static QSizeF windowControlsOf(tk::BuildContext& context);
};

}  // namespace tavik
