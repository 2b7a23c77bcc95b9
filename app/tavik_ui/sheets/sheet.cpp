/*
 * Opens sheets as routes in the form that suits the view, a snap sheet on mobile and a side or
 * form sheet elsewhere, and returns a future for the result. A sheet from showSnapSheet can change
 * form while open: its home widget reports a changed layout or its own disposal to a shared
 * object, which opens the sheet again and keeps the caller's one future pending. The rest builds
 * the titled detail page and the bottom sheet's handle and corners.
 */
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/guard/view_guard.h"

#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sheets/form_sheet.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/sheets/side_sheet.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "app/tavik_ui/sheets/snap_sheet.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace tavik {

namespace {
QString closeWord(tk::BuildContext& context) {
  const auto* words = UiLocalizations::maybeOf(context);
  // The English word stands in where no localizations are found, so a sheet opened there still has
  // a label.
  return words ? words->close() : QStringLiteral("Close");
}
}  // namespace

tk::Future<tk::RouteResult> _showBottomSheet(tk::BuildContext& context, tk::RoutePageBuilder builder, const SheetProps& props) {
  const QColor scrim = ColorSchemeExtension::alertScrim(BuildContextExtension::colorScheme(context));
  // The route offers a scroll controller, but a plain page builder takes just a context, so the
  // controller is dropped here.
  auto route = std::make_shared<SnapSheetRoute>(
      closeWord(context), [builder](tk::BuildContext& c, std::shared_ptr<tk::ScrollController>) { return builder(c); }, scrim,
      props.detents, true);
  return sheetNavigatorOf(context).push(route);
}

tk::Future<tk::RouteResult> showFormSheet(tk::BuildContext& context, tk::RoutePageBuilder builder, SheetProps props) {
  // The builder is moved only on the path that returns, so it is still whole for the form sheet
  // below. Detents matter on this path alone, the background colour on the other.
  if (BaseNavigator::isMobileView(context)) return _showBottomSheet(context, std::move(builder), props);
  const QColor scrim = ColorSchemeExtension::alertScrim(BuildContextExtension::colorScheme(context));
  auto route = std::make_shared<FormSheetRoute>(props.backgroundColor, scrim, closeWord(context), std::move(builder));
  return sheetNavigatorOf(context).push(route);
}

tk::Future<tk::RouteResult> _showSideSheet(tk::BuildContext& context, tk::RoutePageBuilder builder,
                                           std::optional<QColor> backgroundColor) {
  const QColor scrim = ColorSchemeExtension::alertScrim(BuildContextExtension::colorScheme(context));
  return showModalSideSheet(
      context, [builder](tk::BuildContext&) -> tk::WidgetRef {
        // The inner Builder gives the page a context below the provider, so a lookup from the page
        // finds the side sheet type.
        return tk::make<SheetProvider>(SheetType::sideSheet, tk::make<tk::Builder>(builder));
      },
      scrim, backgroundColor);
}

tk::Future<tk::RouteResult> showSheet(tk::RoutePageBuilder builder, tk::BuildContext& context, SheetProps props) {
  if (BaseNavigator::isMobileView(context)) return _showBottomSheet(context, std::move(builder), props);
  return _showSideSheet(context, std::move(builder), props.backgroundColor);
}

// ---- showSnapSheet

namespace {

// One showSnapSheet call: its openings share the caller's future, which completes once.
struct LayoutFollowingSheet : std::enable_shared_from_this<LayoutFollowingSheet> {
  // State of one opening, shared by its callbacks. `switching` means another opening takes over
  // and this one's result must not reach the caller; `closed` means its route's future has
  // completed.
  struct Opening {
    bool switching = false, closed = false;
  };
  tk::Completer<tk::RouteResult> done;
  SnapSheetBuilder builder;
  const tk::Element* root = nullptr;
  // Does not keep the element alive, so code that runs later must check callerMounted before using
  // it.
  tk::Element* caller = nullptr;
  std::type_index callerType = typeid(void);

  bool callerMounted() const { return stillMounted(root, caller, callerType); }
  void finish(const tk::RouteResult& r) {
    // The first result wins; completing again is ignored.
    if (!done.isCompleted()) done.complete(r);
  }

  // Only while the caller is mounted.
  void open(bool isMobile) {
    auto opening = std::make_shared<Opening>();
    auto self = shared_from_this();
    // The same content serves both forms. It holds `self` and `opening`, which keeps them alive
    // while the route can still build. In a side sheet the controller is null, so the caller's
    // builder has to accept that.
    auto home = [self, opening, isMobile](tk::BuildContext& c, std::shared_ptr<tk::ScrollController> controller) -> tk::WidgetRef {
      return tk::make<_SnapSheetHome>(
          isMobile, [self, opening, isMobile](tk::BuildContext& homeContext) { self->modeChanged(homeContext, *opening, isMobile); },
          [self, opening] { self->dropped(*opening); }, self->builder(c, std::move(controller)));
    };
    tk::BuildContext& context = *caller;
    tk::Future<tk::RouteResult> closed =
        isMobile ? sheetNavigatorOf(context).push(std::make_shared<SnapSheetRoute>(
                       closeWord(context), home, ColorSchemeExtension::alertScrim(BuildContextExtension::colorScheme(context))))
                 : _showSideSheet(context, [home](tk::BuildContext& c) { return home(c, nullptr); });
    // A pop made to change form completes this future too, and `switching` keeps that empty result
    // from the caller.
    closed.then([self, opening](const tk::RouteResult& r) {
      opening->closed = true;
      if (!opening->switching) self->finish(r);
    });
  }

  void modeChanged(tk::BuildContext& homeContext, Opening& opening, bool isMobile) {
    if (opening.switching || !callerMounted()) return;
    tk::ModalRoute* route = tk::ModalRoute::of(homeContext);
    // Popping while another route lies on top would close that one instead, so the sheet keeps its
    // form for now.
    if (!route || !route->isCurrent()) return;
    // Set before the pop, since the pop can complete the route's future and dispose the home, and
    // both handlers read this flag. For example, a snap sheet opened with isMobile true is popped
    // when the view widens, and open(false) shows a side sheet.
    opening.switching = true;
    tk::Navigator::of(homeContext).pop();
    open(!isMobile);
  }

  void dropped(Opening& opening) {
    // Disposal after a normal close or a change of form needs nothing. Otherwise the content was
    // removed while its route's future was pending, and the sheet is opened again.
    if (opening.switching || opening.closed) return;
    opening.switching = true;
    auto self = shared_from_this();
    // Disposal happens while the tree is being changed, so the new push waits until the frame is
    // over. The caller may be gone by then, and an empty result keeps its future from hanging.
    tk::Scheduler::instance().addPostFrameCallback([self](tk::Duration) {
      if (!self->callerMounted()) return self->finish(tk::RouteResult());
      self->open(BaseNavigator::isMobileView(*self->caller));
    });
    // Adding a post-frame callback does not request a frame, so without this an idle window could
    // leave the sheet closed.
    tk::Scheduler::instance().scheduleFrame();
  }
};

class _SnapSheetHomeState final : public tk::State<_SnapSheetHome> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    if (ViewScope::isMobileOf(context) != widget().isMobile) {
      // The state can be disposed before the callback runs, and the token then stops it from
      // touching `this`.
      const ViewGuard::Token alive = _guard.token();
      // Changing form pops and pushes routes, which must not happen during a build. Several builds
      // may queue several callbacks; after the first has switched, `switching` makes the others do
      // nothing.
      tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
        if (!alive) return;
        widget().onModeChange(this->context());
      });
      tk::Scheduler::instance().scheduleFrame();
    }
    return widget().child;
  }
  void dispose() override {
    // Closed first, so a callback still waiting finds its token dead.
    _guard.close();
    if (widget().onDispose) widget().onDispose();
  }

 private:
  ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> _SnapSheetHome::createState() const { return std::make_unique<_SnapSheetHomeState>(); }

tk::Future<tk::RouteResult> showSnapSheet(tk::BuildContext& context, SnapSheetBuilder builder) {
  auto sheet = std::make_shared<LayoutFollowingSheet>();
  sheet->builder = std::move(builder);
  sheet->root = rootOf(context);
  sheet->caller = &context;
  sheet->callerType = typeid(context.widget());
  // The context belongs to a mounted caller at this point, as open requires. The callbacks made
  // there hold the shared object after this function returns.
  sheet->open(BaseNavigator::isMobileView(context));
  return sheet->done.future();
}

// ---- DetailSheet

tk::WidgetRef DetailSheet::build(tk::BuildContext& context) const {
  // Title and trailing are copied, because the bar's builder can run after this widget has been
  // replaced.
  auto bar = tk::make<ScaffoldBar>([title = title, trailing = trailing](tk::BuildContext&) -> tk::WidgetRef {
    auto appBar = tk::make<AppBar>();
    // The sheet's heading, a node of its own apart from the page's texts.
    tk::SemanticsProperties heading;
    heading.isHeader = true;
    auto titleNode = tk::make<tk::Semantics>(heading, tk::make<tk::Text>(title));
    titleNode->container = true;
    appBar->title = titleNode;
    // The edge gap is added only along with a trailing widget; without one the actions stay unset.
    if (trailing) appBar->actions = {trailing, tk::make<ActionEdgeGap>()};
    return appBar;
  });
  bar->inCompactSheet = isCompactBar(context, false);
  // The inset is read from the Builder's context, inside the scaffold, not from the outer one. An
  // app bar inset of 56 gives the body 56 + 12 = 68.
  auto scaffold = tk::make<TavikScaffold>(tk::make<tk::Builder>([body = body](tk::BuildContext& c) -> tk::WidgetRef {
    return tk::make<TopInsetScope>(BuildContextExtension::appBarInset(c) + 12, body);
  }));
  scaffold->bar = bar;
  return scaffold;
}

tk::BorderRadius bottomSheetRadiusOf(tk::BuildContext&) {
  // The view reports no display corners, as on every desktop display.
  return floatingSheetRadius(tk::BorderRadius{}, 0);
}

tk::WidgetRef SheetDragHandle::build(tk::BuildContext& context) const {
  auto pill = tk::make<Surface>(tk::make<tk::SizedBox>(28.0, 4.0));
  pill->color = BuildContextExtension::colorScheme(context).onSurfaceVariant;
  // A radius of 2 is half the pill's height of 4, which makes its ends round. With the 6 of
  // padding above, the handle needs a height of 10.
  pill->shape = AppShape::all(2);
  return tk::make<tk::Padding>(tk::EdgeInsets{0, 6, 0, 0}, tk::make<tk::Center>(pill));
}

}  // namespace tavik
