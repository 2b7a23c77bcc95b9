/*
 * Demonstrates the touch edit menu and the text loupe on any machine. The edit menu page measures
 * the highlighted words after layout, turns them into a rectangle in its own navigator's
 * coordinates and pushes a menu route anchored there. The loupe page turns pointer positions into
 * a caret rectangle on one of three fixed lines and publishes it through a notifier the loupe
 * listens to. Both keep their state in shared pointers captured by closures, so it survives
 * rebuilds without a state class.
 */
#include "pages.h"

#include "app/tavik_ui/edit_menu/edit_menu.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/text_loupe/text_loupe.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

#include <cmath>

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

std::vector<PopupMenuItem> editItems(int count) {
  static const char* const labels[] = {"Cut", "Copy", "Paste", "Select all", "Look up", "Share"};
  std::vector<PopupMenuItem> items;
  // Stops at the shorter of the count and the six labels: 9 gives six items, and zero or less
  // gives an empty list.
  for (int i = 0; i < count && i < 6; ++i) {
    PopupMenuItem item;
    item.label = QString::fromUtf8(labels[i]);
    // Choosing an item runs an empty action, as the page only shows the menu.
    item.onTap = [] {};
    items.push_back(std::move(item));
  }
  return items;
}

// A paragraph with a highlighted selection and the touch edit menu over it, opened after the
// page's first frame (again from the pill once closed): all cells in the bar, or with `count`
// items beyond the width, the "more" button that unfolds the card.
WidgetRef editMenuHome(int count, double width) {
  // One key marks the highlighted words and the other the box around the navigator. Together they
  // let the menu's anchor be measured after layout without passing contexts around.
  auto selection = tk::makeGlobalKey(), root = tk::makeGlobalKey();
  auto open = [selection, root, count](tk::BuildContext& context) {
    // The context is fetched through the key on each call, because the element may have been
    // rebuilt or removed since the closure was made. A missing context ends as a null pointer, and
    // the check below then returns without opening anything.
    auto* text = dynamic_cast<tk::RenderBox*>(selection->currentContext() ? selection->currentContext()->findRenderObject() : nullptr);
    auto* page = dynamic_cast<tk::RenderBox*>(root->currentContext() ? root->currentContext()->findRenderObject() : nullptr);
    if (!text || !page || !text->hasSize()) return;
    // Subtracting the two global positions gives a point relative to the navigator. Words at 500,
    // 300 in a navigator at 460, 100 are anchored at 40, 200, wherever the gallery places the
    // frame.
    const QPointF at = text->localToGlobal({}) - page->localToGlobal({});
    tk::Navigator::of(context).push(std::make_shared<EditMenuRoute>(std::make_shared<EditMenuItems>(editItems(count)),
                                                                    std::make_shared<tk::ValueNotifier<QRectF>>(QRectF(at, text->size())),
                                                                    false));
  };
  // Lives on the heap because the closures below hold copies; a plain bool would be copied too,
  // and each build would see its own false.
  auto opened = std::make_shared<bool>(false);
  auto home = std::make_shared<FadePageRoute>([=](tk::BuildContext&) -> WidgetRef {
    return tk::make<tk::Builder>([=](tk::BuildContext& context) -> WidgetRef {
      // Set before the callback is scheduled, so a second build in the meantime cannot open a
      // second menu. The callback waits for the end of the frame because the words have no size
      // earlier and a push must not happen while the navigator is being built.
      if (!*opened) {
        *opened = true;
        tk::Scheduler::instance().addPostFrameCallback([open, selection](tk::Duration) {
          if (tk::BuildContext* c = selection->currentContext()) open(*c);
        });
      }
      tk::TextStyle body = AppTextStyleExt::of(AppTextStyle::body, context);
      tk::BoxDecoration mark;
      mark.color = BuildContextExtension::colorScheme(context).primary;
      // Only the copy in the decoration is made translucent; the colour of the theme stays as it
      // is.
      mark.color->setAlphaF(0.25f);
      auto before = tk::make<tk::Text>(QStringLiteral("Rules match in order; the first that matches"), body);
      // The key goes on the decorated box and not on the text inside, so the measured rectangle is
      // that of the visible highlight.
      auto chosen = tk::make<tk::DecoratedBox>(mark, tk::make<tk::Text>(QStringLiteral("sends the connection"), body), tk::DecorationPosition::background, selection);
      auto after = tk::make<tk::Text>(QStringLiteral("through its proxy group."), body);
      auto again = tk::make<PressRegion>(tk::make<tk::Padding>(tk::EdgeInsets{16, 10, 16, 10}, tk::make<tk::Text>(QStringLiteral("Show the edit menu"))));
      again->onPressed = [open, selection] {
        if (tk::BuildContext* c = selection->currentContext()) open(*c);
      };
      again->stateOverlay = StateOverlay{true, true};
      again->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(18));
      again->color = QColor(0, 0, 0, 18);
      auto column = tk::make<tk::Column>(std::vector<WidgetRef>{before, chosen, after, tk::make<tk::SizedBox>(std::nullopt, 24.0), again});
      column->mainAxisSize = tk::MainAxisSize::min;
      column->spacing = 4;
      // Leaves 20 free on either side; at a width of 320 the text gets 280.
      return tk::make<tk::Center>(tk::make<tk::SizedBox>(width - 40, std::nullopt, column));
    });
  });
  // A phone-wide navigator, so that six items do not all fit in the bar.
  auto navigator = tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home});
  // The key wraps the navigator from outside, so its box has the same origin as the pushed routes.
  return tk::make<tk::Center>(tk::make<tk::SizedBox>(width, 560.0, tk::make<tk::KeyedSubtree>(navigator, root)));
}

// Lines of text under a touch loupe (the theme set to a touch platform, where loupes are built);
// pressing and dragging across the text moves the caret and the loupe after the finger.
WidgetRef loupeHome() {
  auto controller = std::make_shared<LoupeController>();
  // Starts as if a finger rested on the first line: the caret covers 120 to 140, and the point at
  // 130 lies halfway down it.
  auto info = std::make_shared<tk::ValueNotifier<LoupeInfo>>(LoupeInfo{QPointF(160, 130), QRectF(160, 120, 2, 20)});
  auto page = tk::make<tk::Builder>([controller, info](tk::BuildContext& context) -> WidgetRef {
    tk::TextStyle body = AppTextStyleExt::of(AppTextStyle::body, context);
    std::vector<WidgetRef> lines;
    for (const char* line : {"Rules match in order; the first that matches", "sends the connection through its proxy group.",
                             "Drag across these lines to move the loupe."})
      lines.push_back(tk::make<tk::SizedBox>(std::nullopt, 20.0, tk::make<tk::Text>(QString::fromUtf8(line), body)));
    auto column = tk::make<tk::Column>(lines);
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    auto text = tk::make<tk::Positioned>(column);
    text->left = 40;
    text->top = 120;
    // Covers the whole page, so a drag can begin beside the text or leave it and still move the
    // caret.
    auto drag = tk::make<tk::Listener>(tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity));
    drag->behavior = tk::HitTestBehavior::translucent;
    auto follow = [info](const tk::PointerEvent& e) {
      const double line = std::clamp(std::floor((e.position.y() - 120) / 20), 0.0, 2.0);
      info->setValue({e.position, QRectF(e.position.x(), 120 + 20 * line, 2, 20)});
    };
    drag->onPointerDown = follow;
    drag->onPointerMove = follow;
    WidgetRef loupe = textLoupeConfiguration().builder(context, controller, info);
    auto stack = tk::make<tk::Stack>(std::vector<WidgetRef>{text, tk::Positioned::fill(drag), tk::Positioned::fill(loupe)});
    stack->fit = tk::StackFit::expand;
    return stack;
  });
  // The page is a Builder so that its context lies below this theme; a context from above would
  // still report the real platform, and no loupe would be built on a desktop.
  return tk::make<Theme>(ThemeData::create({.platform = tk::TargetPlatform::android}), page);
}

}  // namespace

std::vector<KitGalleryPage> inputMorePages() {
  return {{QStringLiteral("Edit menu bar"), [] { return editMenuHome(3, 320); }},
          {QStringLiteral("Edit menu with more"), [] { return editMenuHome(6, 320); }},
          {QStringLiteral("Text loupe"), [] { return loupeHome(); }}};
}

}  // namespace tavik::gallery
