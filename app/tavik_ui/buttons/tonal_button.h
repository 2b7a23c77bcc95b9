#pragma once
#include "app/models/glyph.h"
#include "app/tavik_ui/buttons/buttons.h"

#include <optional>

namespace tavik {

// The kit's tonal button sizes: extent (height, and width of an icon button) and glyph size.
enum class TonalButtonSize { bar, docked, section, compact };
namespace TonalButtonSizeExt {
double extentOf(TonalButtonSize size);  // 44, 48, 36, 32
double glyphSizeOf(TonalButtonSize size);  // 24, 24, 20, 20
QString toString(TonalButtonSize size);  // "TonalButtonSize.bar"
}  // namespace TonalButtonSizeExt

// Whether the tonal buttons of a subtree are drawn as glass.
class _GlassButtons final : public tk::InheritedWidget {
 public:
  _GlassButtons(bool glass, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), glass(glass) {}
  bool glass;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const _GlassButtons&>(old).glass != glass;
  }
};

// Turns the icon and filled buttons below into tonal buttons of a size class: on the raised
// surface colour, on glass, inside a goo surface, or transparent on a tonal surface that a
// parent draws (a tonal button or group).
class TonalButtonTheme final : public tk::StatelessWidget {
 public:
  TonalButtonTheme(bool onTonalSurface, bool glass, TonalButtonSize size, tk::WidgetRef child)
      : onTonalSurface(onTonalSurface), glass(glass), size(size), child(std::move(child)) {}
  bool onTonalSurface;
  bool glass;
  TonalButtonSize size;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // Whether the tonal buttons here are glass; false without a theme.
  static bool glassOf(tk::BuildContext& context);
  // The two styles the theme puts into the button theme.
  struct Styles {
    ButtonStyle icon, filled;
    bool glassLook;
  };
  static Styles stylesOf(tk::BuildContext& context, bool onTonalSurface, bool glass, TonalButtonSize size);
};

// A ready tonal pill: an optional glyph and a label on the raised surface colour.
class TonalButton final : public tk::StatelessWidget {
 public:
  TonalButton(TonalButtonSize size, QString label, std::function<void()> onPressed, std::optional<ov::Glyph> glyph = std::nullopt)
      : size(size), glyph(std::move(glyph)), label(std::move(label)), onPressed(std::move(onPressed)) {}
  TonalButtonSize size;
  std::optional<ov::Glyph> glyph;
  QString label;
  std::function<void()> onPressed;  // absent: disabled
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The places a tonal button's look depends on that other parts of the kit provide: whether a goo
// surface encloses the context, and the glass pane behind a button. Neither the goo surface nor
// the glass pane is in the kit yet: no context lies in goo, and a glass background is drawn as
// its frost stand-in (the capsule in the raised surface colour, or in the tint colour).
bool insideGooSurface(tk::BuildContext& context);
struct GlassButtonLook {
  std::optional<QColor> tint;  // none: the pill glass
  bool pressed = false;        // glows while pressed
  bool operator==(const GlassButtonLook&) const = default;
};
tk::WidgetRef glassButtonBackground(tk::BuildContext& context, GlassButtonLook look, tk::WidgetRef content);
// A tonal button's background as glass tinted by a colour (a status colour in place of the
// theme's primary), with the tonal buttons' hover feedback; pressed while the button is.
std::shared_ptr<const ButtonBackgroundBuilder> tintedGlassButtonBackground(QColor tint);

}  // namespace tavik
