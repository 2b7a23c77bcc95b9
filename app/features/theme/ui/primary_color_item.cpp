/*
 * Draws the swatches, the style row and the reset button from the watched theme settings and sends
 * each user change back as a function from the old `ThemeProps` to the new ones. Those functions
 * go through `updatePrimaryColors`, so the state holds no copy of the colours. Adding and editing
 * wait for a colour from the sheet, deleting and resetting for a confirmed dialog; the callbacks
 * of all four are tied to `_guard` and look up the container again when they run.
 */
#include "app/features/theme/ui/primary_color_item.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/features/theme/palette_edits.h"
#include "app/features/theme/swatch_layout.h"
#include "app/features/theme/ui/color_swatches.h"
#include "app/features/theme/ui/custom_color_sheet.h"
#include "app/providers/config.h"
#include "app/providers/theme/theme_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

constexpr double kPrimaryColorGap = 8;  // between the swatch panel and the colour style row

// `change` is given the whole settings record and must return it whole, including the fields it
// does not touch.
void updatePrimaryColors(ProviderContainer& container, const std::function<ThemeProps(ThemeProps)>& change) {
  container.notifier(themeSettingProvider).update([&](ThemeProps p) { return change(std::move(p)); });
}

// What the section shows, selected from the theme settings in one piece.
struct PrimaryColorsShown {
  std::optional<qint64> primaryColor;
  QList<qint64> primaryColors;
  ColorStyle colorStyle = ColorStyle::vivid;
  bool isDefault = true;
  // Memberwise, so two snapshots are equal only if the colour, the palette, the style and the
  // default flag all match.
  bool operator==(const PrimaryColorsShown&) const = default;
};

}  // namespace

std::unique_ptr<tk::StateBase> PrimaryColorItem::createState() const { return std::make_unique<PrimaryColorItemState>(); }

tk::WidgetRef PrimaryColorItemState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  // The default flag is worked out inside the selector because it takes the full `ThemeProps`,
  // which the snapshot does not carry.
  const PrimaryColorsShown shown = _watches.select(context, themeSettingProvider, [](const ThemeProps& p) {
    return PrimaryColorsShown{p.primaryColor, p.primaryColors, p.colorStyle, primaryColorsAreDefault(p)};
  });
  const DynamicColors system = _watches.watch(context, dynamicColorProvider);
  const bool dark = tavik::BuildContextExtension::colorScheme(context).brightness == tk::Brightness::dark;
  // Only the seed of the current brightness counts, with the accent colour as the fallback: in the
  // dark, an empty `darkSeed` gives `accentColor` even when `lightSeed` is set.
  const qint64 seed = (dark ? system.darkSeed : system.lightSeed).value_or(system.accentColor);

  auto swatches = tk::make<_ColorSwatches>(swatchValues(shown.primaryColors), shown.primaryColor);
  // The cast keeps the low 32 bits as alpha, red, green and blue, so 0xFF336699 becomes an opaque
  // colour with red 0x33.
  swatches->systemColor = QColor::fromRgba(QRgb(seed));
  swatches->onSelect = [this](std::optional<qint64> value) {
    updatePrimaryColors(StateScope::containerOf(this->context()), [value](ThemeProps p) { return selectPrimaryColor(std::move(p), value); });
  };
  swatches->onAdd = [this] { _add(); };
  swatches->onEdit = [this](qint64 color) { _edit(color); };
  swatches->onDelete = [this](qint64 color) { _delete(color); };

  std::vector<ColorStyle> styles{ColorStyle::vivid, ColorStyle::tinted, ColorStyle::soft, ColorStyle::monochrome};
  // The row selects the style through the watches it is given and not from `shown`, and its writer
  // replaces that one field of the settings.
  auto style = tk::make<ConfigOptionsItem<ColorStyle>>(
      [](StateWatches& watches, const tk::BuildContext& c) {
        return watches.select(c, themeSettingProvider, [](const ThemeProps& p) { return p.colorStyle; });
      },
      [](const AppLocalizations& m) { return m.colorStyle(); },
      [](ProviderContainer& container, const ColorStyle& value) {
        updatePrimaryColors(container, [value](ThemeProps p) {
          p.colorStyle = value;
          return p;
        });
      },
      styles, [](const ColorStyle& s) { return label(s); });

  std::vector<tk::WidgetRef> actions;
  // With everything at its default the list stays empty and the header gets no button.
  if (!shown.isDefault) {
    auto reset = tk::make<tavik::IconButton>([this] { _reset(); }, tk::make<tavik::GlyphIcon>(resetGlyph()));
    reset->tooltip = t.reset();
    actions.push_back(reset);
  }
  auto body = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      tk::make<tavik::InfoHeader>(tavik::Info{t.themeColor(), ThemeColorGlyphs::palette()}, std::move(actions)),
      swatches,
      tk::make<tk::SizedBox>(std::nullopt, kPrimaryColorGap),
      tavik::generateGroup({style}),
  });
  // Makes the header, the swatches and the group take the full width; a column would otherwise
  // centre them at their own widths.
  body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tk::Padding>(tavik::ListInsets::of(context).page(), body);
}

void PrimaryColorItemState::_add() {
  ProviderContainer& container = StateScope::containerOf(context());
  // The sheet's first colour is worked out from the settings and the accent colour as they are at
  // the moment of the tap.
  const qint64 start = addSheetStart(container.read(themeSettingProvider), container.read(dynamicColorProvider).accentColor);
  showCustomColorSheet(context(), start, _guard.bind([this](qint64 color) {
    updatePrimaryColors(StateScope::containerOf(context()), [color](ThemeProps p) { return addPaletteColor(std::move(p), color); });
  }));
}

void PrimaryColorItemState::_edit(qint64 color) {
  // `color` is both the sheet's first value and the key of the entry to replace: a palette entry
  // is named by its colour, not by its position.
  showCustomColorSheet(context(), color, _guard.bind([this, color](qint64 next) {
    updatePrimaryColors(StateScope::containerOf(context()), [color, next](ThemeProps p) { return editPaletteColor(std::move(p), color, next); });
  }));
}

void PrimaryColorItemState::_delete(qint64 color) {
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.confirmText = t.delete_();
  options.destructive = true;
  _guard.then(dialogs().showMessage(t.deleteTip(t.color()), options), [this, color](const std::optional<bool>& ok) {
    // An empty answer also differs from `true`, so a dialog closed without a choice deletes
    // nothing.
    if (ok != true) return;
    updatePrimaryColors(StateScope::containerOf(context()), [color](ThemeProps p) { return deletePaletteColor(std::move(p), color); });
  });
}

void PrimaryColorItemState::_reset() {
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.confirmText = t.reset();
  options.destructive = true;
  _guard.then(dialogs().showMessage(t.resetTip(), options), [this](const std::optional<bool>& ok) {
    // As with deleting, both `false` and an empty answer leave the settings alone.
    if (ok != true) return;
    updatePrimaryColors(StateScope::containerOf(context()), [](ThemeProps p) { return resetPrimaryColors(std::move(p)); });
  });
}

}  // namespace ov
