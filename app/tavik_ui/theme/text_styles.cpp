/*
 * Resolves the app's text styles and picks its font families. A ramp entry is looked up in a fixed
 * metrics table and laid over one of the theme's two base styles; free values join the same path
 * one step later. Separately, locale tags are reduced to a Han variant, which selects the CJK
 * fonts placed in the fallback list.
 */
#include "app/tavik_ui/theme/text_styles.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/theme/theme_data.h"

#include <unicode/locid.h>

#include <array>

namespace tavik {

namespace AppTextStyleExt {

const AppTextMetrics& metrics(AppTextStyle entry) {
  // Rows stand in the order of AppTextStyle's enumerators, since the entry's value is the index;
  // moving or adding an enumerator needs the same change here. The columns are size, line height,
  // weight and emphasized weight.
  static constexpr std::array<AppTextMetrics, 13> table = {{
      {40, 44, 400, 700}, {34, 41, 400, 700}, {28, 34, 400, 700}, {24, 30, 600, 700}, {22, 28, 400, 700},
      {20, 25, 400, 600}, {17, 22, 600, 600}, {17, 22, 400, 600}, {16, 21, 400, 600}, {15, 20, 400, 600},
      {13, 18, 400, 600}, {12, 16, 400, 600}, {11, 13, 400, 600},
  }};
  return table[size_t(entry)];
}

tk::TextStyle resolveCustom(const ThemeData& theme, int weight, double lineHeight, double size) {
  // The threshold is title3's size, 20, and applies to free values too: 20 takes the display base,
  // 19.5 the body base.
  const bool display = size >= metrics(AppTextStyle::title3).size;
  tk::TextStyle s = display ? theme.displayTextStyle() : theme.bodyTextStyle();
  s.fontSize = size;
  // The style wants a factor, not pixels: body's 22 over 17 gives about 1.29. `size` is the
  // divisor, so it must not be 0.
  s.height = lineHeight / size;
  s.fontWeight = weight;
  s.letterSpacing = 0;
  return s;
}

tk::TextStyle resolve(AppTextStyle entry, const ThemeData& theme, bool emphasized) {
  // Emphasis only swaps the weight: body goes from 400 to 600, while headline is 600 in both
  // columns and looks the same either way.
  const AppTextMetrics& m = metrics(entry);
  return resolveCustom(theme, emphasized ? m.emphasizedWeight : m.weight, m.lineHeight, m.size);
}

tk::TextStyle of(AppTextStyle entry, tk::BuildContext& context, bool emphasized) {
  return resolve(entry, *Theme::of(context), emphasized);
}

tk::TextStyle custom(tk::BuildContext& context, int weight, double lineHeight, double size) {
  return resolveCustom(*Theme::of(context), weight, lineHeight, size);
}

}  // namespace AppTextStyleExt

SystemFont systemFontOf(tk::TargetPlatform platform, bool display) {
  switch (platform) {
    case tk::TargetPlatform::android:
    case tk::TargetPlatform::fuchsia: return {{}, QStringLiteral("Roboto")};
    // The system's own text and display faces.
    case tk::TargetPlatform::iOS:
      // The one row where `display` makes a difference.
      return {{}, display ? QStringLiteral(".SF UI Display") : QStringLiteral(".SF UI Text")};
    case tk::TargetPlatform::macOS: return {{}, QStringLiteral(".AppleSystemUIFont")};
    case tk::TargetPlatform::windows: return {{}, QStringLiteral("Segoe UI")};
    case tk::TargetPlatform::linuxOS:
      return {{QStringLiteral("Ubuntu"), QStringLiteral("Cantarell"), QStringLiteral("DejaVu Sans"),
               QStringLiteral("Liberation Sans"), QStringLiteral("Arial")},
              QStringLiteral("Roboto")};
  }
  return {{}, QStringLiteral("Segoe UI")};
}

namespace {

struct CanonicalLocale {
  QString language, script, region;
};

CanonicalLocale canonical(const QString& tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
  // A tag ICU rejects gives empty fields, which match no language in _hanVariantOf, so the search
  // moves on to the next tag.
  if (U_FAILURE(status)) return {};
  // Deprecated language and region codes become their current ones.
  locale.canonicalize(status);
  if (U_FAILURE(status)) return {};
  return {QString::fromLatin1(locale.getLanguage()), QString::fromLatin1(locale.getScript()),
          QString::fromLatin1(locale.getCountry())};
}

bool _isTraditional(const CanonicalLocale& l) {
  // An explicit script outranks the region: zh-Hans-HK is simplified although HK alone means
  // traditional. With neither, as in plain zh, the answer is simplified.
  if (l.script == QLatin1String("Hant")) return true;
  if (l.script == QLatin1String("Hans")) return false;
  return l.region == QLatin1String("TW") || l.region == QLatin1String("HK") || l.region == QLatin1String("MO");
}

}  // namespace

_HanVariant _hanVariantOf(const QStringList& localeTags) {
  // List order is preference order, and tags of other languages are passed over: en-US, ja-JP,
  // zh-TW gives japanese.
  for (const QString& tag : localeTags) {
    const CanonicalLocale l = canonical(tag);
    if (l.language == QLatin1String("zh")) return _isTraditional(l) ? _HanVariant::traditional : _HanVariant::simplified;
    if (l.language == QLatin1String("ja")) return _HanVariant::japanese;
    if (l.language == QLatin1String("ko")) return _HanVariant::korean;
  }
  return _HanVariant::simplified;
}

QStringList cjkFallbackOf(tk::TargetPlatform platform, _HanVariant v) {
  using L = QStringList;
  switch (platform) {
    case tk::TargetPlatform::macOS:
      switch (v) {
        case _HanVariant::simplified: return L{"PingFang SC"};
        case _HanVariant::traditional: return L{"PingFang TC"};
        case _HanVariant::japanese: return L{"Hiragino Sans"};
        case _HanVariant::korean: return L{"Apple SD Gothic Neo"};
      }
      break;
    case tk::TargetPlatform::linuxOS:
      switch (v) {
        case _HanVariant::simplified:
          return L{"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei"};
        case _HanVariant::traditional: return L{"Noto Sans CJK TC", "Noto Sans TC", "Source Han Sans TC"};
        case _HanVariant::japanese: return L{"Noto Sans CJK JP", "Noto Sans JP", "Source Han Sans"};
        case _HanVariant::korean: return L{"Noto Sans CJK KR", "Noto Sans KR", "Source Han Sans K"};
      }
      break;
    // Windows lands here, and so does each platform without a case above, Android and iOS
    // included.
    default:
      switch (v) {
        case _HanVariant::simplified: return L{"Microsoft YaHei UI"};
        case _HanVariant::traditional: return L{"Microsoft JhengHei UI"};
        case _HanVariant::japanese: return L{"Yu Gothic UI", "Meiryo UI"};
        case _HanVariant::korean: return L{"Malgun Gothic"};
      }
      break;
  }
  return {};
}

QStringList appFontFamilyFallback(const std::optional<QString>& fontFamily, const QStringList& localeTags) {
  // The program's platform is Windows: its rows are used whatever the theme's platform.
  const SystemFont windows = systemFontOf(tk::TargetPlatform::windows);
  QStringList out;
  // Only the presence of a chosen font matters, not its name. For a Japanese locale the list is
  // Segoe UI, Yu Gothic UI, Meiryo UI with one, and the last two without.
  if (fontFamily) out << windows.family;
  // Empty for the Windows row of systemFontOf, so it adds no names as that row stands.
  out << windows.fallback;
  out << cjkFallbackOf(tk::TargetPlatform::windows, _hanVariantOf(localeTags));
  return out;
}

namespace TextStyleExtension {

tk::TextStyle toTabular(const tk::TextStyle& s) {
  tk::TextStyle t = s;
  t.tabularFigures = true;
  return t;
}

tk::TextStyle toLight(const tk::TextStyle& s) {
  tk::TextStyle t = s;
  if (t.color) t.color = ColorExtension::opacity80(*t.color);
  return t;
}

tk::TextStyle toLighter(const tk::TextStyle& s) {
  tk::TextStyle t = s;
  if (t.color) t.color = ColorExtension::opacity60(*t.color);
  return t;
}

}  // namespace TextStyleExtension

}  // namespace tavik
