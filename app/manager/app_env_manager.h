#pragma once

// The outermost layer: in safe mode a corner ribbon "SAFE MODE" lies over every route.

#include "app/manager/manager_layer.h"

namespace ov {

class AppEnvManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class AppEnvManagerState final : public ManagerState {
 public:
  static inline const QString kSafeModeMessage = QStringLiteral("SAFE MODE");

  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  bool _safeMode = false;
};

// The child under a ribbon across the top end corner, the message on it.
tk::WidgetRef cornerRibbon(tk::BuildContext& context, const QString& message, tk::WidgetRef child);

}  // namespace ov
