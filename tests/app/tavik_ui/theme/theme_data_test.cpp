/*
 * Checks theme values on their own and then as widgets see them. The first tests build theme data,
 * densities and component themes directly and compare defaults, copies and merges. The later ones
 * pump inherited scopes around builders that append what they look up at each build, so the last
 * entry is the current value and the number of entries counts the rebuilds. Where a scope should
 * notify only on a real change, the same child widget is pumped again, leaving the notification as
 * the one cause of a rebuild.
 */
#include "app/tavik_ui/hct/seeded_color_scheme.h"
#include "app/tavik_ui/surface/record_tone_colors.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(ThemeDataTest, Defaults) {
  const ThemeDataRef t = ThemeData::create();
  EXPECT_EQ(t->colorScheme, seededColorScheme(tk::Brightness::light, QColor(0x67, 0x50, 0xA4), ColorStyle::soft));
  EXPECT_EQ(t->platform, tk::TargetPlatform::windows);
  // Without arguments the theme is a Windows one, with the tighter density and unpadded tap
  // targets of a pointer platform; android below gets neutral density and padded targets.
  EXPECT_EQ(t->visualDensity, (VisualDensity{-2, -2}));
  EXPECT_EQ(t->tapTargetSize, TapTargetSize::shrinkWrap);
  // The page colour depends on brightness: light pages take surfaceContainer, dark ones, further
  // down, plain surface.
  EXPECT_EQ(t->scaffoldBackgroundColor, t->colorScheme.surfaceContainer);
  EXPECT_FALSE(t->fontFamily);
  EXPECT_FALSE(t->elevatedColorScheme);

  const ThemeDataRef android = ThemeData::create({.platform = tk::TargetPlatform::android});
  EXPECT_EQ(android->visualDensity, (VisualDensity{0, 0}));
  EXPECT_EQ(android->tapTargetSize, TapTargetSize::padded);

  const ThemeDataRef dark = ThemeData::create({.brightness = tk::Brightness::dark});
  EXPECT_EQ(dark->colorScheme.brightness, tk::Brightness::dark);
  EXPECT_EQ(dark->scaffoldBackgroundColor, dark->colorScheme.surface);
  EXPECT_EQ(dark->iconTheme().color, QColor(255, 255, 255));
  // Black at alpha 221 of 255, about 87 percent, while the dark theme's icons are fully opaque
  // white.
  EXPECT_EQ(t->iconTheme().color, QColor(0, 0, 0, 221));
}

TEST(ThemeDataTest, CopyWithKeepsOrDerivesThePageColour) {
  const ThemeDataRef t = ThemeData::create();
  // An argument left as nullopt keeps the present value. As no scheme is passed, the page colour
  // is carried over rather than derived again.
  const ThemeDataRef denser = t->copyWith(std::nullopt, std::nullopt, VisualDensity{-1, -1});
  EXPECT_EQ(denser->scaffoldBackgroundColor, t->scaffoldBackgroundColor);
  EXPECT_EQ(denser->visualDensity, (VisualDensity{-1, -1}));

  const ColorScheme dark = _defaultScheme(tk::Brightness::dark);
  const ThemeDataRef rescheme = t->copyWith(dark);
  // A new scheme without a page colour derives one by the dark rule. An explicit colour, as in the
  // last check of this test, wins over that derivation.
  EXPECT_EQ(rescheme->scaffoldBackgroundColor, dark.surface);
  EXPECT_EQ(rescheme->bodyTextStyle().color, dark.onSurface);  // base styles made anew
  EXPECT_EQ(t->copyWith(dark, QColor(1, 2, 3))->scaffoldBackgroundColor, QColor(1, 2, 3));
}

TEST(ThemeDataTest, DensityAndBrightnessEstimate) {
  const tk::BoxConstraints c(40, 100, 5, 30);
  // One step of density is 4 pixels, so compact, at -2, takes 8 off the minimums: 40 becomes 32,
  // and 5 stops at 0 instead of going negative. The maximums stay as they are.
  EXPECT_EQ(VisualDensity::compact().effectiveConstraints(c), tk::BoxConstraints(32, 100, 0, 30));
  EXPECT_EQ(VisualDensity{}.effectiveConstraints(c), c);
  // Four steps add 16: 90 would become 106 and is held at 100, and 0 would become 16 and is held
  // at 10.
  EXPECT_EQ((VisualDensity{4, 4}).effectiveConstraints(tk::BoxConstraints(90, 100, 0, 10)),
            tk::BoxConstraints(100, 100, 10, 10));  // never above the maximum
  EXPECT_EQ(VisualDensity::compact().baseSizeAdjustment(), QPointF(-8, -8));

  EXPECT_EQ(ThemeData::estimateBrightnessForColor(QColor(255, 255, 255)), tk::Brightness::light);
  EXPECT_EQ(ThemeData::estimateBrightnessForColor(QColor(0, 0, 0)), tk::Brightness::dark);
  // Black and white alone would pass with almost any threshold; the purple and the yellow fix the
  // side that saturated colours fall on.
  EXPECT_EQ(ThemeData::estimateBrightnessForColor(QColor(0x67, 0x50, 0xA4)), tk::Brightness::dark);
  EXPECT_EQ(ThemeData::estimateBrightnessForColor(QColor(0xFF, 0xD8, 0x4D)), tk::Brightness::light);
}

TEST(ThemeDataTest, ButtonStylesMerge) {
  ButtonStyle a;
  a.padding = tk::EdgeInsets::all(2);
  ButtonStyle b;
  b.padding = tk::EdgeInsets::all(9);
  b.iconSize = 18;
  // The receiver's own values win and the argument only fills gaps: both set a padding, so 2
  // stays, while the icon size 18 comes from `b`.
  const ButtonStyle m = a.merge(b);
  EXPECT_EQ(m.padding, tk::EdgeInsets::all(2));
  EXPECT_EQ(m.iconSize, 18);
  EXPECT_EQ(a.merge(std::nullopt), a);

  ButtonThemeData mine;
  mine.icon = a;
  ButtonThemeData theirs;
  theirs.icon = b;
  theirs.outlined = b;
  // Merging works kind by kind: `icon` is set on both sides and merges field by field into the
  // same result as `m`, `outlined` comes whole from `theirs`, and `filled` stays unset.
  const ButtonThemeData merged = mine.merge(theirs);
  EXPECT_EQ(merged.icon, m);
  EXPECT_EQ(merged.outlined, b);
  EXPECT_FALSE(merged.filled);
  // Unlike merge, copyWith replaces: the first argument becomes the `filled` style as it is, and
  // the kinds not passed are kept.
  const ButtonThemeData copied = theirs.copyWith(a);
  EXPECT_EQ(copied.filled, a);
  EXPECT_EQ(copied.outlined, b);
}

TEST(ThemeDataTest, InputDecorationCopyKeepsFlags) {
  InputDecorationThemeData d;
  d.filled = true;
  // Fully transparent is a real setting, not an absent one, so the copy has to carry it over.
  d.hoverColor = QColor(0, 0, 0, 0);
  d.border = std::make_shared<AppInputBorder>(tk::BorderSide{Qt::black, 1, -1}, tk::BorderRadius::circular(12));
  InputDecorationThemeData::Changes changes;
  changes.fillColor = QColor(Qt::red);
  changes.focusedBorder = std::make_shared<AppInputBorder>(tk::BorderSide{Qt::blue, 2, -1}, tk::BorderRadius::circular(12));
  // Only the fields set in `changes` differ afterwards; the flags, the hover colour and the
  // enabled border come from `d`.
  const InputDecorationThemeData e = d.copyWith(changes);
  EXPECT_TRUE(e.filled);
  EXPECT_EQ(e.hoverColor, QColor(0, 0, 0, 0));
  EXPECT_EQ(e.fillColor, QColor(Qt::red));
  EXPECT_EQ(e.border, d.border);
  ASSERT_TRUE(e.focusedBorder);
  EXPECT_DOUBLE_EQ(e.focusedBorder->borderSide.width, 2);
  InputDecorationThemeData f = d;
  f.border = std::make_shared<AppInputBorder>(*d.border);  // equal border, another object
  // Borders are held by pointer but compared by what they contain. Comparing the pointers would
  // make two equal decorations look different.
  EXPECT_EQ(f, d);
  EXPECT_FALSE(e == d);
}

// Reads the theme and the button theme at a point of the tree.
struct Seen {
  // One entry is added per build, so size() tells how often the probe was built and back() what it
  // saw last.
  std::vector<ThemeDataRef> themes;
  std::vector<ButtonThemeData> buttons;
  std::vector<IconThemeData> icons;
  std::vector<QColor> toneText, toneBackground;
};

// The builder keeps a reference to `seen`, so that object has to be alive for as long as the probe
// can be built.
tk::WidgetRef probe(Seen& seen) {
  return tk::make<tk::Builder>([&seen](tk::BuildContext& c) -> tk::WidgetRef {
    seen.themes.push_back(Theme::of(c));
    seen.buttons.push_back(ButtonTheme::of(c));
    seen.icons.push_back(IconTheme::of(c));
    seen.toneText.push_back(RecordToneExt::labelColor(ov::RecordTone::neutral, c));
    seen.toneBackground.push_back(RecordToneExt::labelContainerColor(ov::RecordTone::neutral, c));
    return tk::SizedBox::shrink();
  });
}

TEST(ThemeTest, LookupFallbackAndNotification) {
  tk::ViewTester tester(QSizeF(100, 100));
  Seen seen;
  tester.pumpWidget(probe(seen));
  tester.pumpWidget(probe(seen));
  ASSERT_GE(seen.themes.size(), 1u);
  EXPECT_EQ(seen.themes.front()->platform, tk::TargetPlatform::windows);
  // Without a theme the fallback is one object, whoever asks.
  tk::ViewTester other(QSizeF(10, 10));
  Seen again;
  other.pumpWidget(probe(again));
  // These are shared pointers, so the comparison is about identity: two separate trees get the
  // very same fallback object.
  EXPECT_EQ(again.themes.front(), seen.themes.front());

  // A dependant rebuilds for a different object even when it is equal, not for the same one.
  const ThemeDataRef a = ThemeData::create({.brightness = tk::Brightness::dark});
  const ThemeDataRef b = std::make_shared<ThemeData>(*a);
  Seen s;
  // One child object is used in the three pumps below. A fresh probe would be rebuilt by being a
  // new widget, which would hide whether the theme notified.
  const tk::WidgetRef child = probe(s);
  tester.pumpWidget(tk::make<Theme>(a, child));
  ASSERT_FALSE(s.themes.empty());
  EXPECT_EQ(s.themes.back(), a);
  EXPECT_EQ(s.icons.back().color, QColor(255, 255, 255));  // the theme's icon theme is above
  EXPECT_EQ(s.toneText.back(), a->colorScheme.onSurface);
  EXPECT_EQ(s.toneBackground.back(), a->colorScheme.surfaceContainer);  // the card level, dark
  const size_t builds = s.themes.size();
  tester.pumpWidget(tk::make<Theme>(a, child));
  EXPECT_EQ(s.themes.size(), builds);
  tester.pumpWidget(tk::make<Theme>(b, child));
  EXPECT_EQ(s.themes.size(), builds + 1);
  EXPECT_EQ(s.themes.back(), b);
}

TEST(ThemeTest, MinIconButtonThemeMergesTheCompactIconStyle) {
  for (double textScale : {1.0, 1.5}) {
    tk::ViewTester tester(QSizeF(100, 100));
    tk::MediaQueryData media = tester.mediaData();
    media.textScaler = tk::TextScaler::linear(textScale);
    tester.setMediaData(media);
    ButtonStyle outer;
    outer.iconSize = 30;
    outer.pressLook = PressLook::tint;
    ButtonThemeData above;
    above.icon = outer;
    above.filled = outer;
    Seen s;
    // The icon style set further out meets the compact one here, so the checks show field by field
    // which of the two wins.
    tester.pumpWidget(tk::make<ButtonTheme>(above, tk::make<MinIconButtonTheme>(probe(s))));
    ASSERT_FALSE(s.buttons.empty());
    const ButtonThemeData& d = s.buttons.back();
    ASSERT_TRUE(d.icon);
    EXPECT_EQ(d.icon->padding, tk::EdgeInsets::symmetric(4, 0));
    // The icon grows by half of what the text scale adds: at 1.5 it is 20 * 1.25 = 25, at 1.0 it
    // stays 20. The outer 30 is not used in either case.
    EXPECT_DOUBLE_EQ(*d.icon->iconSize, 20 * (1 + (textScale - 1) / 2));  // the compact size wins
    EXPECT_EQ(d.icon->visualDensity, VisualDensity::compact());
    EXPECT_EQ(d.icon->tapTargetSize, TapTargetSize::shrinkWrap);
    EXPECT_EQ(d.icon->pressLook, PressLook::tint);  // unset here, taken from above
    // Only the icon kind is touched; the filled style passes through from the theme above.
    EXPECT_EQ(d.filled, outer);
  }
}

}  // namespace
}  // namespace tavik

#include "app/tavik_ui/theme/context_lookups.h"

namespace tavik {
namespace {

TEST(BuildContextExtensionTest, SchemeMotionAndListStyles) {
  for (bool disabled : {false, true}) {
    tk::ViewTester tester(QSizeF(100, 100));
    tk::MediaQueryData media = tester.mediaData();
    media.disableAnimations = disabled;
    tester.setMediaData(media);
    const ThemeDataRef theme = ThemeData::create({.brightness = tk::Brightness::dark});
    tk::Duration motion{};
    ColorScheme scheme;
    tk::TextStyle caption, header;
    // The lookups need a context below the theme, so they run inside the builder and hand their
    // results out through the captured locals.
    tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
      motion = BuildContextExtension::motionDuration(c, std::chrono::milliseconds(300));
      scheme = BuildContextExtension::colorScheme(c);
      caption = BuildContextExtension::listCaptionStyle(c);
      header = BuildContextExtension::cardHeaderStyle(c);
      return tk::SizedBox::shrink();
    })));
    // With animations disabled a requested duration of 300 ms becomes zero, so callers can use the
    // result directly without asking for the setting themselves.
    EXPECT_EQ(motion, disabled ? tk::Duration(0) : tk::Duration(std::chrono::milliseconds(300)));
    EXPECT_EQ(scheme, theme->colorScheme);
    EXPECT_EQ(caption.fontSize, 13);
    EXPECT_EQ(caption.color, theme->colorScheme.onSurfaceVariant);
    EXPECT_EQ(header.fontSize, 17);
    EXPECT_EQ(header.fontWeight, 600);
    ASSERT_TRUE(header.color);
    // rgb() leaves alpha out, so this compares the hue only; the header is the same colour at 0.8
    // opacity, checked on its own next.
    EXPECT_EQ(header.color->rgb(), theme->colorScheme.onSurfaceVariant.rgb());
    EXPECT_NEAR(header.color->alphaF(), 0.8, 1e-3);
  }
}

}  // namespace
}  // namespace tavik

#include "app/tavik_ui/list_text/list_text_scope.h"

namespace tavik {
namespace {

TEST(BuildContextExtensionTest, ListStylesFollowTheListTextScope) {
  tk::ViewTester tester(QSizeF(100, 100));
  const ThemeDataRef theme = ThemeData::create();
  // One entry per probe, each holding title, value and subtitle style in that order.
  std::vector<std::array<tk::TextStyle, 3>> seen;
  auto probe = [&seen] {
    return tk::make<tk::Builder>([&seen](tk::BuildContext& c) -> tk::WidgetRef {
      seen.push_back({BuildContextExtension::listTitleStyle(c), BuildContextExtension::listValueStyle(c),
                      BuildContextExtension::listSubtitleStyle(c)});
      return tk::SizedBox::shrink();
    });
  };
  // The three probes stand under no scope, under one, and under two nested scopes of which the
  // inner says regular. They land in `seen` at 0, 1 and 2.
  tester.pumpWidget(tk::make<Theme>(
      theme, tk::make<tk::Column>(std::vector<tk::WidgetRef>{
                 probe(), tk::make<ListTextScope>(probe()),
                 tk::make<ListTextScope>(tk::make<ListTextScope>(probe(), ListTextScale::regular))})));
  // The checks go by index, so an extra build would shift the entries; exactly three must have
  // run.
  ASSERT_EQ(seen.size(), 3u);
  const ColorScheme& s = theme->colorScheme;
  // Expected sizes are read from the ramp's own metrics, so the test checks which entry is used
  // and not its number.
  EXPECT_EQ(seen[0][0].fontSize, AppTextStyleExt::metrics(ListTextScaleExt::titleStyle(ListTextScale::regular)).size);
  EXPECT_EQ(seen[0][0].color, s.onSurface);
  EXPECT_EQ(seen[0][1].color, s.onSurfaceVariant);
  EXPECT_EQ(seen[0][1].fontSize, seen[0][0].fontSize);
  EXPECT_EQ(seen[0][2].fontSize, AppTextStyleExt::metrics(ListTextScaleExt::subtitleStyle(ListTextScale::regular)).size);
  EXPECT_EQ(seen[0][2].color, s.onSurfaceVariant);
  // Any scope means compact, whatever its field says; nesting is the same as one.
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(seen[i][0].fontSize, AppTextStyleExt::metrics(ListTextScaleExt::titleStyle(ListTextScale::compact)).size);
    EXPECT_EQ(seen[i][2].fontSize,
              AppTextStyleExt::metrics(ListTextScaleExt::subtitleStyle(ListTextScale::compact)).size);
  }
  // Makes sure the two scales really differ; if their sizes were equal, the checks above could not
  // tell one from the other.
  EXPECT_LT(*seen[1][0].fontSize, *seen[0][0].fontSize);
  EXPECT_EQ(ListTextScaleExt::text(ListTextScale::compact), QStringLiteral("ListTextScale.compact"));
}

TEST(FloatingBarScopeTest, NotifiesOnlyForAnotherExtent) {
  tk::ViewTester tester(QSizeF(100, 100));
  std::vector<std::optional<double>> seen;
  const tk::WidgetRef child = tk::make<tk::Builder>([&seen](tk::BuildContext& c) -> tk::WidgetRef {
    seen.push_back(FloatingBarScope::of(c));
    return tk::SizedBox::shrink();
  });
  tester.pumpWidget(tk::make<FloatingBarScope>(0.0, child));
  tester.pumpWidget(tk::make<FloatingBarScope>(0.0, child));
  // The second pump with 0.0 added nothing. Zero is also a real extent here, distinct from the
  // nullopt seen when there is no scope.
  EXPECT_EQ(seen, (std::vector<std::optional<double>>{0.0}));
  tester.pumpWidget(tk::make<FloatingBarScope>(56.0, child));
  EXPECT_EQ(seen.back(), 56.0);
  const size_t before = seen.size();
  tester.pumpWidget(tk::make<FloatingBarScope>(std::nan(""), child));
  tester.pumpWidget(tk::make<FloatingBarScope>(std::nan(""), child));
  EXPECT_EQ(seen.size(), before + 2);  // NaN is never equal to itself
  // With the scope gone, the same child is built outside it and the lookup reports nullopt instead
  // of the last extent.
  tester.pumpWidget(child);
  EXPECT_EQ(seen.back(), std::nullopt);
}

}  // namespace
}  // namespace tavik
