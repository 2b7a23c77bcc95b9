/*
 * Chooses and draws the picture for an icon text. CommonTargetIcon draws inline Base64 bytes
 * itself and hands other text, or a payload that yields no bytes, to ImageCacheWidget. That widget
 * looks the address up in the memory cache remoteIconBytes and, on a miss, asks remoteIconFiles to
 * read it. precacheTargetIcons fills the same memory cache ahead of time, so a view created later
 * finds its bytes at once. Every form takes its side length from the icon theme.
 */
#include "app/common/ui/target_icon.h"

#include "app/common/icon_bytes_cache.h"
#include "app/common/monogram.h"
#include "app/common/remote_icon_files.h"
#include "app/common/string.h"
#include "app/common/ui/svg_image.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/tween.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/widgets/basic.h"

#include <QSet>

namespace ov {

namespace {

// An icon theme that sets no size counts as 24.
double iconSizeOf(tk::BuildContext& context) { return tavik::IconTheme::of(context).size.value_or(24); }

const Glyph& placeholderGlyph() {
  using R = GlyphRole;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const Glyph g = pathGlyph({{R::body, "M5.6 6.4h9.4a2.6 2.6 0 0 1 2.6 2.6v9.4a2.6 2.6 0 0 1-2.6 2.6H5.6A2.6 2.6 0 0 1 3 18.4V9a2.6 2.6 0 0 1 2.6-2.6z"},
                                    {R::line, "M6.4 3h12a2.6 2.6 0 0 1 2.6 2.6v12"},
                                    {R::detail, "M3 17.2l4.8-4.8 4.4 4.4 1.8-1.8 3.6 3.6"}});
  return g;
}

}  // namespace

std::optional<QByteArray> inlineIconBytes(const QString& text) {
  // None means the text is not inline, whereas an empty array means an inline payload that failed
  // to decode; callers can tell the two apart.
  if (!text.contains(QStringLiteral("base64,"))) return std::nullopt;
  IconBytesCache& cache = decodedIconBytes();
  if (std::optional<QByteArray> known = cache.get(text)) return known;
  const QByteArray bytes = getBase64(text).value_or(QByteArray());
  cache.put(text, bytes);  // an empty value: this payload is not decoded again
  return bytes;
}

void precacheTargetIcons(const QList<QString>& texts) {
  QSet<QString> seen;
  for (const QString& text : texts) {
    // Both checks for repeats are needed: the memory cache knows only finished reads, while seen
    // also catches a text listed twice whose first read is still under way.
    if (text.isEmpty() || text.contains(QStringLiteral("base64,")) || seen.contains(text) || remoteIconBytes().contains(text))
      continue;
    seen.insert(text);
    remoteIconFiles().read(text, [text](QByteArray bytes) {
      // Nothing is stored for a failed read, so a view that shows this icon later asks for it
      // again.
      if (bytes.isEmpty()) return;
      remoteIconBytes().put(text, bytes);
      // Decoded ahead into the cache the image views read, under the same bytes and limit, so
      // the first frame that shows the icon finds its picture.
      if (!isSvg(text)) (void)tk::DecodedImageCache::shared().get(bytes, kIconDecodeLimit);
    });
  }
}

tk::WidgetRef CommonTargetIcon::build(tk::BuildContext& context) const {
  tk::WidgetRef shown = fallback ? fallback : tk::make<ImagePlaceholder>();
  if (icon.isEmpty()) return shown;
  const std::optional<QByteArray> bytes = inlineIconBytes(icon);
  if (!bytes || bytes->isEmpty()) return tk::make<ImageCacheWidget>(icon, shown);
  // Whether the bytes are SVG is judged from the icon text, not from the bytes themselves.
  return bytesImage(*bytes, isSvg(icon), iconSizeOf(context), shown);
}

namespace {

class ImageCacheWidgetState final : public tk::State<ImageCacheWidget> {
 public:
  void initState() override { _load(); }
  void didUpdateWidget(const tk::Widget& old) override {
    // A rebuild with the same address keeps the bytes it has and any read under way; only a
    // changed address loads again.
    if (static_cast<const ImageCacheWidget&>(old).address == widget().address) return;
    // Without this reset, a failure of the former address would show the fallback while the new
    // one is still loading.
    _failed = false;
    _load();
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    const double s = iconSizeOf(context);
    // Until bytes arrive, an empty box of the icon's size holds the place, so the layout around it
    // does not jump. The fallback appears after a failed read, or at once for an empty address,
    // which is never read.
    if (!_bytes || _bytes->isEmpty()) {
      if (_failed || widget().address.isEmpty()) return widget().fallback;
      return tk::make<tk::SizedBox>(s, s);
    }
    return bytesImage(*_bytes, isSvg(widget().address), s, widget().fallback);
  }

 private:
  void _load() {
    const QString address = widget().address;
    // A hit puts the picture into the very next build. A miss sets this to none, which also takes
    // the former address's picture off the screen.
    _bytes = remoteIconBytes().get(address);
    if (address.isEmpty() || (_bytes && !_bytes->isEmpty())) return;
    // A new generation: an answer for an address this view no longer shows is dropped.
    _guard.renew();
    remoteIconFiles().read(address, _guard.bind([this, address](QByteArray bytes) {
      // Equal bytes keep the earlier object, so the decoded picture is found again.
      const std::optional<QByteArray> known = remoteIconBytes().get(address);
      if (known && *known == bytes) bytes = *known;
      if (!bytes.isEmpty()) remoteIconBytes().put(address, bytes);
      // Both fields change in one setState, so build never sees new bytes beside an old failure
      // flag.
      setState([&] {
        _bytes = bytes;
        _failed = bytes.isEmpty();
      });
    }));
  }
  // None after a miss in the memory cache; empty once a read has ended without bytes, when _failed
  // is set as well.
  std::optional<QByteArray> _bytes;
  bool _failed = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ImageCacheWidget::createState() const { return std::make_unique<ImageCacheWidgetState>(); }

tk::WidgetRef GroupMonogram::build(tk::BuildContext& context) const {
  const QString mark = monogramMark(name);
  if (mark.isEmpty()) return tk::make<ImagePlaceholder>();
  const double s = iconSizeOf(context);
  const tavik::IconThemeData icons = tavik::IconTheme::of(context);
  // The text grows with the icon: an icon size of 24 gives 0.62 * 24 = 14.88.
  tk::TextStyle style = tavik::AppTextStyleExt::custom(context, 600, 1.0, 0.62 * s);
  // A colour set by the icon theme replaces the text style's own, so the mark matches the icons
  // around it.
  if (icons.color) style.color = icons.color;
  auto text = tk::make<tavik::EmojiText>(mark, style);
  text->maxLines = 1;
  // The clip cuts off a mark wider or taller than the square, which would otherwise paint over its
  // neighbours.
  auto clip = tk::make<tk::ClipShape>(tk::RenderClip::Kind::rect, tk::make<tk::Center>(text), tk::BorderRadius{}, tk::Clip::hardEdge);
  return tk::make<tk::SizedBox>(s, s, clip);
}

tk::WidgetRef ImagePlaceholder::build(tk::BuildContext& context) const {
  const double s = iconSizeOf(context);
  const tavik::ColorScheme& scheme = tavik::Theme::of(context)->colorScheme;
  // Half the on-surface-variant over the surface, as one opaque colour (both are opaque).
  const QColor mixed = tk::lerpValue(scheme.onSurfaceVariant, scheme.surface, 0.5);
  // The glyph is drawn smaller than its box, which keeps the full icon size: at 24 it measures
  // 16.8, centred, leaving 3.6 on each side.
  return tk::make<tk::SizedBox>(s, s, tk::make<tk::Center>(tk::make<tavik::GlyphIcon>(placeholderGlyph(), std::nullopt, 0.7 * s, mixed)));
}

}  // namespace ov
