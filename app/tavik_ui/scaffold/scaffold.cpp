/*
 * Assembles a page from a body and optional bar, header, foot and actions, telling the content how
 * much of it they cover. TavikScaffold::build wraps the content in side padding and the bottom
 * inset, then splits: a compact sheet goes to buildCompactSheet, which floats the tool bar and
 * foot over it with FloatingHeaderBody, while a page stacks its foot and goes through
 * _ScaffoldFrame. The header and body column is built inside an AnimatedBuilder below these
 * wrappers, so it reads the media data and scopes they set. Moving a wrapper therefore changes
 * what the column sees.
 */
#include "app/tavik_ui/scaffold/scaffold.h"

#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/sheets/sheet_header.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/scrolling/scroll_configuration.h"

namespace tavik {

namespace {

// Never notifies: stands in for an absent header listenable.
const std::shared_ptr<tk::Listenable>& noChange() {
  // One instance serves every scaffold, so a rebuild hands AnimatedBuilder the same listenable
  // again and gives it no reason to subscribe anew.
  static const std::shared_ptr<tk::Listenable> none = std::make_shared<tk::ChangeNotifier>();
  return none;
}

tk::WidgetRef withMedia(tk::MediaQueryData data, tk::WidgetRef child) { return tk::make<tk::MediaQuery>(std::move(data), std::move(child)); }

// The header, then the body; built below the frame, so on a page the media top padding is the
// bar's bottom edge. In a compact sheet the tool bar covers the top 68 px. A shrinking scaffold's
// column is as tall as its content.
tk::WidgetRef headerColumn(tk::BuildContext& context, const TavikScaffold& s, bool compact, bool shrink) {
  // The space at the top is spent once. With a top of 80 and a header, the header is padded down
  // by 80 and the body, already below it, gets a media top padding and a bar scope of 0. Without a
  // header, or when the builder returns null, the body starts at 0 and its bar scope says 80, so
  // it must keep clear itself.
  tk::WidgetRef header = s.headerBuilder ? s.headerBuilder(context) : nullptr;
  const tk::MediaQueryData media = tk::MediaQuery::of(context);
  const double top = compact ? 68.0 : media.padding.top;
  std::vector<tk::WidgetRef> children;
  if (header) children.push_back(tk::make<tk::Padding>(tk::EdgeInsets{0, top, 0, 0}, header));
  tk::WidgetRef body = s.body;
  if (header) {
    tk::MediaQueryData under = media;
    under.padding.top = 0;
    body = withMedia(std::move(under), body);
  }
  children.push_back(tk::make<tk::Flexible>(tk::make<FloatingBarScope>(header ? 0.0 : top, body), 1,
                                            shrink ? tk::FlexFit::loose : tk::FlexFit::tight));
  auto column = tk::make<tk::Column>(std::move(children));
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  if (shrink) column->mainAxisSize = tk::MainAxisSize::min;
  const std::optional<double> enclosing = TopInsetScope::of(context);
  // The outer bar scope is for the header, which still sees the full top; the body reads the inner
  // one set above. With a header the top inset becomes 0, otherwise the enclosing scope's value,
  // present or absent, is passed on unchanged.
  return tk::make<TopInsetScope>(header ? std::optional<double>(0) : enclosing, tk::make<FloatingBarScope>(top, column));
}

}  // namespace

ScaffoldSurface ScaffoldSurface::of(tk::BuildContext& context) {
  // Outside a sheet the lookup gives null and both flags stay false, which selects the page
  // layout.
  const SheetProvider* sheet = SheetProvider::of(context);
  ScaffoldSurface s;
  s.inCompactSheet = sheet && (sheet->type == SheetType::bottomSheet || sheet->type == SheetType::formSheet);
  s.inBottomSheet = sheet && sheet->type == SheetType::bottomSheet;
  return s;
}

tk::WidgetRef FloatingHeaderBody::build(tk::BuildContext&) const {
  // The order of the layers is the paint order: body, tool bar, foot. The body is the one layer
  // without a Positioned, so it can give the stack its height when the sheet shrinks to its
  // content.
  std::vector<tk::WidgetRef> layers{tk::make<tk::ScrollConfiguration>(std::make_shared<ShowBarScrollBehavior>(), body)};
  if (header) {
    auto top = tk::make<tk::Positioned>(tk::make<FloatingHeader>(backgroundColor, 0.5, 0.0, header));
    top->left = 0;
    top->top = 0;
    top->right = 0;
    layers.push_back(top);
  }
  if (foot) {
    auto plain = tk::make<Surface>(foot);
    plain->color = QColor(Qt::transparent);
    auto bottom = tk::make<tk::Positioned>(tk::make<SheetOverhangLift>(plain));
    bottom->left = 0;
    bottom->right = 0;
    bottom->bottom = 0;
    layers.push_back(bottom);
  }
  auto stack = tk::make<tk::Stack>(std::move(layers));
  stack->clipBehavior = tk::Clip::hardEdge;
  return stack;
}

void _RenderBodyBoundary::performLayout() {
  // The box's own size is already settled by computeDryLayout, since sizedByParent is true.
  // Passing false declares that the child's size is not used; code here that starts reading it
  // must pass true.
  if (_child) _child->layoutBox(boxConstraints(), false);
}

tk::WidgetRef TavikScaffold::build(tk::BuildContext& context) const {
  const double below = BottomInsetScope::of(context);
  const tk::EdgeInsets safe = tk::MediaQuery::paddingOf(context);
  const ScaffoldSurface surface = ScaffoldSurface::of(context);
  const bool compact = surface.inCompactSheet;
  // A compact sheet that does not fill its detent: the scaffold is as tall as its content.
  const bool shrink = compact && !SheetOverhangScope::fillsDetentOf(context);
  // The builder below can run again long after this call has returned, so it holds a shared
  // reference to the widget instead of a bare `this`. This needs the scaffold to be owned by a
  // shared pointer.
  auto self = std::static_pointer_cast<const TavikScaffold>(shared_from_this());
  tk::WidgetRef content = tk::make<tk::AnimatedBuilder>(
      headerListenable ? headerListenable : noChange(),
      [self, compact, shrink](tk::BuildContext& c, const tk::WidgetRef&) { return headerColumn(c, *self, compact, shrink); });
  // On a page the top safe area stays in the media padding, where the frame adds the bar's height
  // to it. Padding the content here as well would count it twice.
  const double safeTop = compact ? safe.top : 0.0;
  if (safe.left > 0 || safe.right > 0 || safeTop > 0)
    content = tk::make<tk::Padding>(tk::EdgeInsets{safe.left, safeTop, safe.right, 0}, content);
  // With 20 already covered and the default footExtent of 64, the content is told 84. This happens
  // before the split below, so pages and compact sheets both carry it.
  if (foot) {
    // Everything inside keeps clear of the foot and of what already covers the bottom.
    content = tk::make<BottomInsetScope>(below + footExtent, content);
  }
  // Leaves before the foot is stacked, because buildCompactSheet places the foot itself;
  // continuing would show it twice.
  if (compact) return buildCompactSheet(context, content, surface.inBottomSheet, shrink);
  if (foot) {
    std::vector<tk::WidgetRef> layers{tk::Positioned::fill(content)};
    // The foot stays put while the page's card moves, fading with the page.
    if (!hideFoot) layers.push_back(tk::make<tk::Align>(tk::Alignment::bottomCenter(), tk::make<BarItemPresence>(_PresenceKind::foot, foot)));
    auto stack = tk::make<tk::Stack>(std::move(layers), tk::Alignment::bottomCenter());
    stack->fit = tk::StackFit::expand;
    stack->clipBehavior = tk::Clip::hardEdge;
    content = stack;
  }
  // The boundary sits between frame and content, so the content's layout changes stop there. A
  // missing bar counts as height 0.
  tk::WidgetRef frame = tk::make<_ScaffoldFrame>(bar, bar ? bar->preferredHeight() : 0.0, resizeToAvoidBottomInset.value_or(true),
                                                backgroundColor, tk::make<_BodyBoundary>(content));
  if (!footActions) return frame;
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(frame), footActions});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // The frame paints its background over its own area only, so this surface puts the same colour
  // behind the action row too.
  auto page = tk::make<Surface>(column);
  page->color = backgroundColor.value_or(Theme::of(context)->scaffoldBackgroundColor);
  return page;
}

tk::WidgetRef TavikScaffold::buildCompactSheet(tk::BuildContext& context, tk::WidgetRef content, bool inBottomSheet,
                                               bool shrink) const {
  const QColor colour =
      backgroundColor.value_or(SurfaceLevelExt::colorOf(SurfaceLevel::page, BuildContextExtension::colorScheme(context)));
  tk::WidgetRef footItem = foot && !hideFoot ? tk::make<BarItemPresence>(_PresenceKind::foot, foot) : nullptr;
  tk::WidgetRef toolBar = bar ? tk::make<SheetToolBar>(bar, inBottomSheet) : nullptr;
  // This colour is the tool bar's scrim and falls back to the page surface level, whereas the
  // frame below receives the unset optional and falls back to the theme.
  tk::WidgetRef page = tk::make<FloatingHeaderBody>(colour, toolBar, content, footItem);
  if (footActions) {
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        tk::make<tk::Flexible>(page, 1, shrink ? tk::FlexFit::loose : tk::FlexFit::tight), footActions});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    if (shrink) column->mainAxisSize = tk::MainAxisSize::min;
    page = column;
  }
  // The frame gets no bar, as the tool bar already floats inside `page`; it adds the background
  // and the keyboard handling. A shrinking sheet can't use it, because its stack expands to all
  // the space offered.
  if (!shrink) return tk::make<_ScaffoldFrame>(nullptr, 0.0, resizeToAvoidBottomInset.value_or(true), backgroundColor, page);
  auto fitted = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tk::Flexible>(page, 1, tk::FlexFit::loose)});
  fitted->mainAxisSize = tk::MainAxisSize::min;
  // Only the fitted bottom sheet is clipped to the sheet's corner radius here; a fitted form sheet
  // is returned as it is.
  if (!inBottomSheet) return fitted;
  return tk::ClipRRect(bottomSheetRadiusOf(context), fitted, tk::Clip::antiAlias);
}

tk::WidgetRef _ScaffoldFrame::build(tk::BuildContext& context) const {
  const tk::MediaQueryData m = tk::MediaQuery::of(context);
  // With a status area of 24 and a bar of 56, `top` is 80: the bar may grow to 80, and the body,
  // which still starts at 0, gets 80 as its top padding. Without a bar the body keeps the incoming
  // padding.
  const double top = bar ? m.padding.top + barExtent : 0;
  tk::MediaQueryData bodyMedia = m;
  // The body area already ends above the keyboard when `resize` is set, so the inset is cleared to
  // keep content from avoiding it a second time. Without `resize` the body keeps its full height
  // and is told the inset.
  if (resize) bodyMedia.viewInsets.bottom = 0;
  if (bar) bodyMedia.padding.top = top;
  auto bodyArea = tk::make<tk::Positioned>(withMedia(std::move(bodyMedia), tk::make<tk::Align>(tk::Alignment::topLeft(), body)));
  bodyArea->left = 0;
  bodyArea->top = 0;
  bodyArea->right = 0;
  bodyArea->bottom = resize ? m.viewInsets.bottom : 0;
  std::vector<tk::WidgetRef> layers{bodyArea};
  if (bar) {
    tk::MediaQueryData barMedia = m;
    barMedia.padding.bottom = 0;
    auto barArea = tk::make<tk::Positioned>(
        tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, tk::kInfinity, 0, top), withMedia(std::move(barMedia), bar)));
    barArea->left = 0;
    barArea->top = 0;
    barArea->right = 0;
    // Added after the body, so the bar paints over the content scrolling beneath it.
    layers.push_back(barArea);
  }
  auto stack = tk::make<tk::Stack>(std::move(layers));
  stack->fit = tk::StackFit::expand;
  stack->clipBehavior = tk::Clip::hardEdge;
  auto surface = tk::make<Surface>(stack);
  surface->color = backgroundColor.value_or(Theme::of(context)->scaffoldBackgroundColor);
  surface->absorbsHits = true;
  return surface;
}

}  // namespace tavik
