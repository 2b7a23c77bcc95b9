/*
 * Builds the theme page's font section from the font family stored in the theme settings. Two
 * values are kept apart: the stored name decides the text, while the family resolved from it
 * decides the typeface of the sample and the name. The finished row goes into a group under the
 * section's heading and leads to the font family page.
 */
#include "app/features/theme/ui/font_family_item.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/state_scope.h"
#include "app/features/font_family/ui/font_family_view.h"
#include "app/features/font_family/ui/installed_font_family.h"
#include "app/features/theme/ui/theme_page_glyphs.h"
#include "app/features/theme/ui/theme_section.h"
#include "app/providers/config.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tk::WidgetRef;

class FontFamilyItemState final : public tk::State<FontFamilyItem> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const std::optional<QString> stored =
        _watches.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.fontFamily; });
    // May be none even when a name is stored; the typeface then falls back while the text does
    // not.
    const std::optional<QString> family = installedFontFamily(stored);
    const AppLocalizations t = AppLocalizations::of(context);

    auto sample = tavik::AppTextStyleExt::of(tavik::AppTextStyle::headline, context);
    auto nameStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
    nameStyle.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
    // Sets both styles in one go. With no resolved family they keep the typeface of the app's own
    // text styles.
    if (family) sample.fontFamily = nameStyle.fontFamily = family;
    // Reads the stored name, not the resolved one, so a choice that can't be resolved still shows
    // by name. The default text appears only when nothing is stored.
    auto name = tk::make<tk::Text>(stored.value_or(t.defaultText()), nameStyle);
    name->maxLines = 1;
    name->overflow = tk::TextOverflow::ellipsis;
    auto row = ListItem::open(name, tk::make<FontFamilyView>(), false);
    row->leading = tk::make<tk::Text>(QStringLiteral("Aa"), sample);
    row->minTileHeight = 15.5 * 2 + 24;
    return themeSection(context, tavik::Info{t.fontFamily(), ThemePageGlyphs::letterA()}, {},
                        tavik::generateGroup({row}));
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> FontFamilyItem::createState() const { return std::make_unique<FontFamilyItemState>(); }

}  // namespace ov
