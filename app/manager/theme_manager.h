#pragma once

// Reports the size the app's content gets at every layout pass (recorded after the frame) and
// caps an unusually large top inset: one above 0.3 × the view's height becomes 20.

#include "app/manager/manager_layer.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

// `data` with its top insets capped as the app's content sees them.
tk::MediaQueryData cappedMediaData(tk::MediaQueryData data);

class ThemeManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ThemeManagerState final : public ManagerState {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  void reportSize(QSizeF size);
};

}  // namespace ov
