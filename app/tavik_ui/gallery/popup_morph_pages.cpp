/*
 * Builds the gallery page for the popup morph. Three live anchors pair a trigger with a popup menu
 * made from item lists; below them the opening is frozen at five progress values, once opaque and
 * once on glass over coloured stripes. The frozen frames hand the morph by hand what it works
 * from: a stopped animation, a painted picture of the anchor, colours and shadows. popupMorphPages
 * passes morphPage on as a function, so no widget is built until that function is called.
 */
#include "pages.h"

#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/popups/popup_morph.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

#include <QPainter>

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// `open` comes from the PopupAnchor and becomes the press action. A bare trigger keeps the shape
// and state overlay but leaves the region's colour at its default.
WidgetRef trigger(const QString& text, std::function<void()> open, bool bare = false) {
  auto region = tk::make<PressRegion>(tk::make<tk::Padding>(tk::EdgeInsets{16, 10, 16, 10}, tk::make<tk::Text>(text)));
  region->onPressed = std::move(open);
  region->stateOverlay = StateOverlay{true, true};
  region->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(18));
  if (!bare) region->color = QColor(0, 0, 0, 18);
  return region;
}

PopupMenuItem entry(const char* label) {
  PopupMenuItem i;
  i.label = QString::fromUtf8(label);
  i.onTap = [] {};
  return i;
}

std::vector<PopupMenuItem> actions() {
  PopupMenuItem share = entry("Share");
  share.children = {entry("Copy link"), entry("As a file"), entry("As a QR code")};
  PopupMenuItem remove = entry("Delete");
  remove.destructive = true;
  // Assigning a default-built section sets the field without giving it a title; the other entries
  // leave it untouched.
  remove.section = PopupMenuSection{};
  return {entry("Rename"), entry("Duplicate"), share, remove};
}

std::vector<PopupMenuItem> sorts() {
  std::vector<PopupMenuItem> items;
  for (const char* name : {"Name", "Latency", "Recently used"}) {
    PopupMenuItem i = entry(name);
    // The string_view compares characters, where == on two const char pointers would compare
    // addresses. The other two entries get an explicit false.
    i.checked = std::string_view(name) == "Latency";
    items.push_back(i);
  }
  return items;
}

// `label` is captured as a bare pointer, so it must outlive the anchor; the callers pass string
// literals. The items are captured by copy, so whenever the popup's builder runs it makes a new
// menu from the same list. `bare` has to reach both the trigger and bareSource, or the two would
// disagree.
WidgetRef anchorOf(const char* label, std::vector<PopupMenuItem> items, PopupPlacement placement, bool bare = false) {
  auto anchor = tk::make<PopupAnchor>([label, bare](std::function<void()> open) { return trigger(QString::fromUtf8(label), open, bare); },
                                      [items](tk::BuildContext&) -> WidgetRef { return tk::make<PopupMenu>(items); }, placement);
  anchor->bareSource = bare;
  return anchor;
}

// A snapshot standing in for an anchor: a tinted pill with a label.
std::shared_ptr<tk::ValueNotifier<QImage>> pillImage(QSize size, QColor fill) {
  // Two device pixels per logical one: a 72 by 32 pill gets a 144 by 64 image. The ratio is set
  // before the painter opens, so the drawing below stays in logical units.
  QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  // A QImage made from a size starts with undefined pixels, so the area outside the rounded
  // corners has to be cleared first.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(fill);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(QPointF(), QSizeF(size)), 16, 16);
  p.setPen(Qt::white);
  p.drawText(QRectF(QPointF(), QSizeF(size)), Qt::AlignCenter, QStringLiteral("More"));
  // Painting ends before the image is copied into the notifier, so no painter is still open on the
  // pixels it receives.
  p.end();
  return std::make_shared<tk::ValueNotifier<QImage>>(image);
}

// The opening held still at a few moments, each in a cell of its own: anchor at the cell's top
// right, the popup's box below it.
WidgetRef frames(bool glass) {
  // The Builder supplies a context to read the colour scheme from, so the frames take their
  // colours from where they are placed.
  return tk::make<tk::Builder>([glass](tk::BuildContext& context) -> WidgetRef {
    const ColorScheme scheme = BuildContextExtension::colorScheme(context);
    std::vector<WidgetRef> cells;
    for (const double value : {0.06, 0.12, 0.22, 0.4, 1.0}) {
      // The 72 by 32 size is repeated in the pillImage call below; change both together, or the
      // picture no longer has the anchor's proportions.
      const QRectF anchor(104, 8, 72, 32);
      auto morph = tk::make<PopupMorph>(anchor, std::make_shared<tk::AlwaysStoppedAnimation<double>>(value),
                                        tk::make<PopupMenuCard>(tk::make<tk::SizedBox>(160.0, 150.0)));
      // True for the four unfinished frames and false for the one at 1.0.
      morph->platter = std::make_shared<tk::ValueNotifier<bool>>(value < 1);
      morph->sourceImage = pillImage(QSize(72, 32), scheme.primary);
      morph->sourceColor = glass ? Qt::transparent : scheme.primary;
      morph->surfaceColor = SurfaceLevelExt::colorOf(SurfaceLevel::card, scheme);
      morph->shadows = menuShadows(scheme);
      if (glass)
        morph->glass = PopupGlassSet{false, LiquidGlassStyle::regular(scheme), LiquidGlassStyle::menu(scheme), popupRimOf(scheme)};
      auto placed = tk::make<tk::Positioned>(morph);
      placed->left = 16;
      placed->top = 16;
      // The progress is shown as time on a 450 ms scale: the five values read 27, 54, 99, 180 and
      // 450 ms.
      auto label = tk::make<tk::Positioned>(tk::make<tk::Text>(QStringLiteral("%1 ms").arg(int(value * 450))));
      label->left = 8;
      label->bottom = 4;
      cells.push_back(tk::make<tk::SizedBox>(196.0, 210.0, tk::make<tk::Stack>(std::vector<WidgetRef>{placed, label})));
    }
    auto row = tk::make<tk::Row>(cells);
    row->mainAxisSize = tk::MainAxisSize::min;
    return row;
  });
}

WidgetRef backdrop() {
  const QColor colors[] = {QColor(0xE5, 0x39, 0x35), QColor(0xFB, 0x8C, 0x00), QColor(0x43, 0xA0, 0x47), QColor(0x1E, 0x88, 0xE5)};
  std::vector<WidgetRef> stripes;
  // Four colours serve six stripes, so the last two repeat the first two. Six times 35 gives 210,
  // the height of a cell in frames.
  for (int i = 0; i < 6; ++i) stripes.push_back(tk::make<tk::SizedBox>(tk::kInfinity, 35.0, tk::ColoredBox(colors[i % 4])));
  return tk::make<tk::Column>(stripes);
}

WidgetRef morphPage() {
  auto anchors = tk::make<tk::Row>(std::vector<WidgetRef>{anchorOf("More actions", actions(), PopupPlacement::overAnchorEnd),
                                                          anchorOf("Sort", sorts(), PopupPlacement::overAnchorStart),
                                                          anchorOf("Proxies", sorts(), PopupPlacement::overAnchorStart, true)});
  anchors->spacing = 16;
  anchors->mainAxisSize = tk::MainAxisSize::min;
  // The stripes come first in the stack and the frames after them, so the popups lie over colour.
  // Scope and host both enclose the whole stack.
  auto glassFrames = tk::make<LiquidGlassScope>(
      true, LiquidGlassQuality::ultra,
      tk::make<LiquidGlassHost>(true, tk::make<tk::Stack>(std::vector<WidgetRef>{tk::Positioned::fill(backdrop()), frames(true)})));
  auto title = [](const char* t) { return tk::make<tk::Text>(QString::fromUtf8(t)); };
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
      title("Press an anchor: the menu grows out of it and folds back when closed (slide onto a row and release to pick)"),
      anchors, title("The opening held at fixed moments, opaque"), frames(false), title("And on glass"), glassFrames});
  column->spacing = 12;
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(tk::EdgeInsets::all(24), column));
}

}  // namespace

std::vector<KitGalleryPage> popupMorphPages() { return {{QStringLiteral("Popup morph"), morphPage}}; }

}  // namespace tavik::gallery
