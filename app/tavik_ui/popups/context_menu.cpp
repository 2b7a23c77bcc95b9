/*
 * Turns a secondary tap, a long press, a menu key or a semantics action into one call of _open,
 * which pushes a popup route on the nearest navigator and remembers it in _route. Closing runs
 * through _closeMenu, which forgets the route at once but pops it only after the frame. The region
 * can go away while its menu is up, so the push result is checked against a guard token and the
 * route is held weakly in callbacks.
 */
#include "app/tavik_ui/popups/context_menu.h"

#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/semantics.h"

#include "app/tavik_ui/sort/sortable.h"

namespace tavik {

std::unique_ptr<tk::StateBase> ContextMenuRegion::createState() const { return std::make_unique<_ContextMenuRegionState>(); }

// A set itemsBuilder counts as enabled without being asked; if it then returns an empty list,
// _open gives up.
bool _ContextMenuRegionState::_enabled() const {
  const ContextMenuRegion& w = widget();
  return (w.itemsBuilder || (w.items && !w.items->empty())) && !SortableItem::isSorting(context());
}

void _ContextMenuRegionState::didUpdateWidget(const tk::Widget&) {
  if (!_enabled()) _closeMenu();
}

void _ContextMenuRegionState::didChangeDependencies() {
  if (!_enabled()) _closeMenu();
}

// The callback that _closeMenu leaves behind holds only a weak route, so it still works once this
// state is gone.
void _ContextMenuRegionState::dispose() {
  _closeMenu();
  _guard.close();
}

void _ContextMenuRegionState::_open(QPointF position, bool avoid) {
  if (!mounted()) return;
  const ContextMenuRegion& w = widget();
  // A present list wins over the builder, even when it is empty.
  std::vector<PopupMenuItem> items = w.items ? *w.items : (w.itemsBuilder ? w.itemsBuilder(context()) : std::vector<PopupMenuItem>{});
  if (items.empty()) return;
  tk::NavigatorState* navigator = tk::Navigator::maybeOf(context());
  if (!navigator || !navigator->mounted()) return;
  auto* navigatorBox = dynamic_cast<tk::RenderBox*>(navigator->context().findRenderObject());
  auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
  if (!navigatorBox || !navigatorBox->hasSize() || !box || !box->hasSize()) return;

  // A zero-sized anchor in the navigator's coordinates, fixed at opening: the menu stays put even
  // if the region moves.
  const QRectF anchor(navigatorBox->globalToLocal(position), QSizeF(0, 0));
  const auto* words = UiLocalizations::maybeOf(context());
  auto route = std::make_shared<AnchoredPopupRoute>(
      [anchor]() -> std::optional<QRectF> { return anchor; }, words ? words->close() : QString(),
      [items = std::move(items)](tk::BuildContext&) -> tk::WidgetRef { return tk::make<PopupMenu>(items); },
      PopupPlacement::belowPoint);
  route->elevated = ElevatedSurfaceTheme::isIn(context());
  if (avoid) {
    const QPointF topLeft = navigatorBox->globalToLocal(box->localToGlobal({}));
    route->avoid = QRectF(topLeft, box->size());
  }
  _route = route;
  const ViewGuard::Token alive = _guard.token();
  std::weak_ptr<tk::Route> pushed = route;
  navigator->push(route).then([this, alive, pushed](const tk::RouteResult&) {
    if (!alive) return;
    // Only the route pushed here is forgotten, so a late result of an older menu cannot drop a
    // newer one.
    if (_route && _route == pushed.lock()) _route.reset();
  });
}

// A region at global (10, 20) and 40 tall opens its menu at (10, 60).
void _ContextMenuRegionState::_openAtRow() {
  auto* box = mounted() ? dynamic_cast<tk::RenderBox*>(context().findRenderObject()) : nullptr;
  if (!box || !box->hasSize()) return;
  _open(box->localToGlobal(QPointF(0, box->size().height())), true);
}

void _ContextMenuRegionState::_closeMenu() {
  if (!_route) return;
  std::weak_ptr<tk::Route> route = _route;
  // Forgotten before the pop, so a second call in the same frame schedules nothing.
  _route.reset();
  // The route's navigator outlives the frame only if it is still mounted: ask it then.
  tk::Scheduler::instance().addPostFrameCallback([route](tk::Duration) {
    auto r = route.lock();
    if (!r || !r->navigator() || !r->navigator()->mounted()) return;
    if (r->navigator()->currentRoute() == r.get()) r->navigator()->pop();
  });
  // Requests a frame, so the callback has one to follow even when nothing else needs drawing.
  tk::Scheduler::instance().scheduleFrame();
}

tk::KeyEventResult _ContextMenuRegionState::onKey(const tk::KeyEvent& e) {
  const bool menuKey = e.key == Qt::Key_Menu || (e.key == Qt::Key_F10 && (e.modifiers & Qt::ShiftModifier));
  if (!menuKey) return tk::KeyEventResult::ignored;
  if (e.type == tk::KeyEvent::Type::down) _openAtRow();
  // Events of the menu key other than down are taken too, without opening the menu again.
  return tk::KeyEventResult::handled;
}

tk::WidgetRef _ContextMenuRegionState::build(tk::BuildContext&) {
  if (!_enabled()) return widget().child;
  std::vector<tk::GestureRecognizerFactory> gestures;
  gestures.push_back(tk::recognizerFactory<tk::TapGestureRecognizer>([this](tk::TapGestureRecognizer& r) {
    r.onSecondaryTapUp = [this](const tk::TapDetails& d) { _open(d.globalPosition); };
  }));
  gestures.push_back(tk::recognizerFactory<tk::LongPressGestureRecognizer>([this](tk::LongPressGestureRecognizer& r) {
    // The mouse is left out because it has the secondary click.
    r.supportedDevices = {tk::PointerDeviceKind::touch, tk::PointerDeviceKind::stylus, tk::PointerDeviceKind::invertedStylus};
    r.onLongPressStart = [this](const tk::LongPressDetails& d) { _open(d.globalPosition, true); };
  }));
  auto detector = tk::make<tk::RawGestureDetector>(std::move(gestures), widget().child);
  detector->excludeFromSemantics = true;
  // Readers open the menu as an action of the region, which holds what it is the menu of.
  tk::SemanticsProperties menu;
  menu.onShowMenu = [this] { _openAtRow(); };
  auto told = tk::make<tk::Semantics>(menu, detector);
  told->container = true;
  auto focus = tk::make<tk::Focus>(told);
  // The node only listens for keys from a focused descendant; it takes no focus and adds no stop
  // to the traversal.
  focus->canRequestFocus = false;
  focus->skipTraversal = true;
  focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return onKey(e); };
  return focus;
}

}  // namespace tavik
