#pragma once
#include "app/tavik_ui/glass/glass_style.h"
#include "toolkit/widgets/inherited.h"

namespace tavik {

// Whether glass is on in a subtree and at which quality. Controls choose between a glass look
// and an opaque surface with of().
class LiquidGlassScope final : public tk::InheritedWidget {
 public:
  LiquidGlassScope(bool enabled, LiquidGlassQuality quality, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), enabled(enabled), quality(quality) {}
  bool enabled;
  LiquidGlassQuality quality;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // false without a scope.
  static bool of(tk::BuildContext& context);
  // ultra without a scope.
  static LiquidGlassQuality qualityOf(tk::BuildContext& context);
  // The scope the app root places for its glass setting.
  static tk::WidgetRef forMode(LiquidGlassMode mode, tk::WidgetRef child);
};

// Panes in one group do not see each other in the glass capture. Never notifies.
class LiquidGlassGroup final : public tk::InheritedWidget {
 public:
  LiquidGlassGroup(const void* tag, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), tag(tag) {}
  const void* tag;
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  // The nearest group's tag (no dependency), null outside any group.
  static const void* of(tk::BuildContext& context);
};

}  // namespace tavik
