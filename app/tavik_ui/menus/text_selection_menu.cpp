/*
 * Turns the actions a text offers into menu rows and keeps one menu route in step with the
 * widget's request. Changes of anchors or items arrive through didUpdateWidget, and opening,
 * closing and edit menu updates are then put off to post-frame callbacks. What is open is held in
 * _route: close() empties it at once, while a pop from elsewhere empties it in handlePopped and is
 * reported through onClosed. Deferred work that touches the state first checks a token from
 * _guard, and points pass through inNavigator because the routes are placed in the navigator's
 * space.
 */
#include "app/tavik_ui/menus/text_selection_menu.h"

#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/scheduler/scheduler.h"

namespace tavik {

// ---- glyphs (on the 24 grid)

namespace TextMenuGlyphs {

namespace {
ov::GlyphPolyline line(std::initializer_list<ov::GlyphVertex> vertices, ov::GlyphRole role = ov::GlyphRole::line, bool closed = false) {
  return ov::GlyphPolyline{role, false, QList<ov::GlyphVertex>(vertices), closed};
}
}  // namespace

// Built once on the first call, so the returned reference stays valid afterwards; the other glyphs
// work the same way. The drawing is mirrored about x = 12 (24 - 9.64 = 14.36, 24 - 16.8 = 7.2), so
// a point moved on one side needs its twin moved too.
const ov::Glyph& cut() {
  static const ov::Glyph g = [] {
    ov::Glyph g;
    g.shapes.append(ov::GlyphCircle{ov::GlyphRole::body, false, 7, 17.5, 3});
    g.shapes.append(ov::GlyphCircle{ov::GlyphRole::body, false, 17, 17.5, 3});
    g.shapes.append(line({{9.64, 13.73, 0}, {16.8, 3.5, 0}}));
    g.shapes.append(line({{14.36, 13.73, 0}, {7.2, 3.5, 0}}));
    return g;
  }();
  return g;
}

const ov::Glyph& copy() {
  static const ov::Glyph g = [] {
    ov::Glyph g;
    g.shapes.append(ov::GlyphBox{ov::GlyphRole::body, false, 8.5, 7.5, 20.5, 21, 2.5});
    g.shapes.append(line({{4, 16.5, 0}, {4, 3, 2.5}, {16, 3, 0}}));
    return g;
  }();
  return g;
}

const ov::Glyph& paste() {
  static const ov::Glyph g = [] {
    ov::Glyph g;
    g.shapes.append(line({{4.5, 5.2, 2.5}, {8.5, 5.2, 0}, {8.5, 2.9, 1}, {15.5, 2.9, 1}, {15.5, 5.2, 0}, {19.5, 5.2, 2.5}, {19.5, 21, 2.5}, {4.5, 21, 2.5}},
                         ov::GlyphRole::body, true));
    // This open line starts and ends on the outline's own vertices (8.5, 5.2) and (15.5, 5.2), so
    // the two shapes stay joined only if they are edited together.
    g.shapes.append(line({{8.5, 5.2, 0}, {8.5, 7.3, 1}, {15.5, 7.3, 1}, {15.5, 5.2, 0}}, ov::GlyphRole::detail));
    return g;
  }();
  return g;
}

const ov::Glyph& selection() {
  static const ov::Glyph g = [] {
    ov::Glyph g;
    g.shapes.append(line({{3.5, 7, 0}, {3.5, 3.5, 2.5}, {7, 3.5, 0}}));
    g.shapes.append(line({{20.5, 7, 0}, {20.5, 3.5, 2.5}, {17, 3.5, 0}}));
    g.shapes.append(line({{20.5, 17, 0}, {20.5, 20.5, 2.5}, {17, 20.5, 0}}));
    g.shapes.append(line({{3.5, 17, 0}, {3.5, 20.5, 2.5}, {7, 20.5, 0}}));
    // Each dash spans 10.6 to 13.4, centred on 12, which leaves a gap of 3.6 to the bracket ends
    // at 7 and 17.
    g.shapes.append(line({{10.6, 3.5, 0}, {13.4, 3.5, 0}}));
    g.shapes.append(line({{20.5, 10.6, 0}, {20.5, 13.4, 0}}));
    g.shapes.append(line({{13.4, 20.5, 0}, {10.6, 20.5, 0}}));
    g.shapes.append(line({{3.5, 13.4, 0}, {3.5, 10.6, 0}}));
    g.shapes.append(line({{8, 12.3, 0}, {10.8, 15.1, 0.4}, {16, 9.2, 0}}));
    return g;
  }();
  return g;
}

}  // namespace TextMenuGlyphs

// ---- items

std::vector<PopupMenuItem> textMenuItems(const std::vector<ContextMenuButtonItem>& items, const UiLocalizations& words) {
  std::vector<PopupMenuItem> out;
  for (const ContextMenuButtonItem& b : items) {
    PopupMenuItem m;
    switch (b.type) {
      case ContextMenuButtonType::cut: m.label = words.cut(), m.glyph = TextMenuGlyphs::cut(); break;
      case ContextMenuButtonType::copy: m.label = words.copy(), m.glyph = TextMenuGlyphs::copy(); break;
      case ContextMenuButtonType::paste: m.label = words.paste(), m.glyph = TextMenuGlyphs::paste(); break;
      case ContextMenuButtonType::selectAll: m.label = words.selectAll(), m.glyph = TextMenuGlyphs::selection(); break;
      // A custom item gets a row only when its label equals the localized select word, so a
      // selectLabel given to editableTextMenuButtons has to be that same string. The continue
      // statements skip the push_back: cut, share, paste gives two rows.
      case ContextMenuButtonType::custom:
        if (b.label != words.select()) continue;
        m.label = b.label, m.glyph = TextMenuGlyphs::selection();
        break;
      default: continue;
    }
    m.onTap = b.onPressed;
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<ContextMenuButtonItem> editableTextMenuButtons(tk::TextEditingController& c, const tk::Clipboard* clipboard, bool readOnly,
                                                           bool obscured, bool enableInteractiveSelection, const QString& selectLabel) {
  using T = ContextMenuButtonType;
  std::vector<ContextMenuButtonItem> items;
  const tk::TextSelection s = c.selection();
  const bool selected = s.isValid() && !s.isCollapsed();
  // The callbacks keep a reference to the controller, so it must outlive these items and every
  // menu built from them.
  if (selected && !obscured && !readOnly) items.push_back({T::cut, {}, [&c] { c.cut(); }});
  if (selected && !obscured) items.push_back({T::copy, {}, [&c] { c.copy(); }});
  if (!readOnly && clipboard && !clipboard->text().isEmpty()) items.push_back({T::paste, {}, [&c] { c.paste(); }});
  const int length = int(c.text().size());
  // With five characters, a selection from 0 to 5 is everything and select all is left out; 0 to
  // 3, or a caret, still gets it.
  const bool all = s.isValid() && s.start() == 0 && s.end() == length;
  // Text that is both read-only and obscured ends up with no items: the tests above already drop
  // cut, copy and paste, and this one drops the rest.
  const bool selectable = enableInteractiveSelection && !(readOnly && obscured) && length > 0 && !all;
  // The word is looked up from the text and caret at the time of the press, not from the selection
  // read above.
  if (!selectLabel.isEmpty() && selectable && s.isValid() && s.isCollapsed() && !obscured)
    items.push_back({T::custom, selectLabel, [&c] { c.setSelection(tk::wordAt(c.text(), c.selection().base)); }});
  if (selectable) items.push_back({T::selectAll, {}, [&c] { c.selectAll(); }});
  return items;
}

// ---- the menu

namespace {

// Two item lists make the same menu when their kinds and labels match in order.
bool sameMenu(const std::vector<ContextMenuButtonItem>& a, const std::vector<ContextMenuButtonItem>& b) {
  // The callbacks are not compared, since std::function has no equality. A menu judged the same
  // therefore goes on calling the onPressed it was built with.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ContextMenuButtonItem& x, const ContextMenuButtonItem& y) { return x.type == y.type && x.label == y.label; });
}

}  // namespace

std::unique_ptr<tk::StateBase> TextSelectionMenu::createState() const { return std::make_unique<TextSelectionMenuState>(); }

void TextSelectionMenuState::initState() {
  if (widget().anchors) scheduleOpen();
}

void TextSelectionMenuState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const TextSelectionMenu&>(oldBase);
  if (!widget().anchors) {
    close();
    return;
  }
  // The second condition covers a request that is still set although its menu has gone: the next
  // update opens it again.
  if (!old.anchors || (!_route && !_openScheduled)) {
    scheduleOpen();
    return;
  }
  const ViewGuard::Token alive = _guard.token();
  // The popup reads the anchors whenever it places itself; the edit menu is told after the frame.
  if (editMenuRoute()) {
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (alive) updateSelection();
    });
    tk::Scheduler::instance().scheduleFrame();
  }
  // While an open is only scheduled there is no route to change, and open() will read the newest
  // items itself.
  if (!_route || sameMenu(old.buttonItems, widget().buttonItems)) return;
  if (editMenuRoute()) {
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (alive) updateItems();
    });
    return;
  }
  // Other items replace the popup.
  close();
  // close() has already emptied _route and queued the old route's removal, so the open queued here
  // finds no route in its way.
  scheduleOpen();
}

void TextSelectionMenuState::dispose() {
  // The token goes dead first, so callbacks still queued leave this object alone; the one that
  // close() queues holds only the route.
  _guard.close();
  close();
}

void TextSelectionMenuState::scheduleOpen() {
  if (_openScheduled) return;
  _openScheduled = true;
  const ViewGuard::Token alive = _guard.token();
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    if (!alive) return;
    // Cleared before open(), so an open that shows nothing does not block later requests.
    _openScheduled = false;
    if (mounted() && !_route) open();
  });
  tk::Scheduler::instance().scheduleFrame();
}

// Gives nothing before open() has found a navigator, or when that navigator is unmounted or its
// box detached. Callers then skip the placement or keep the last rectangle.
std::optional<QPointF> TextSelectionMenuState::inNavigator(QPointF global) const {
  if (!_navigator || !_navigator->mounted()) return std::nullopt;
  auto* box = dynamic_cast<tk::RenderBox*>(_navigator->context().findRenderObject());
  if (!box || !box->attached()) return std::nullopt;
  return box->globalToLocal(global);
}

void TextSelectionMenuState::open() {
  // The request may have been withdrawn since the open was scheduled; didUpdateWidget does not
  // cancel the callback.
  if (!widget().anchors) return;
  const UiLocalizations& words = UiLocalizations::of(context());
  std::vector<PopupMenuItem> items = textMenuItems(widget().buttonItems, words);
  _navigator = tk::Navigator::maybeOf(context());
  if (items.empty() || !_navigator || !dynamic_cast<tk::RenderBox*>(_navigator->context().findRenderObject())) {
    // Nothing to show: the owner forgets the request, so the next one starts afresh.
    if (widget().onClosed) widget().onClosed();
    return;
  }
  if (isTouchPlatform(Theme::of(context())->platform)) {
    openEditMenu(std::move(items));
    return;
  }
  const ViewGuard::Token alive = _guard.token();
  // The anchor follows the current request each time the popup places itself.
  auto anchor = [this, alive]() -> std::optional<QRectF> {
    // The route can outlive this state, because close() removes it only after a frame, so the
    // token is tested before any member is read.
    if (!alive || !widget().anchors) return std::nullopt;
    const auto at = inNavigator(widget().anchors->primary);
    return at ? std::optional<QRectF>(QRectF(*at, QSizeF())) : std::nullopt;
  };
  // The builder owns a copy of the rows, which is why changed items need a new popup.
  auto route = std::make_shared<AnchoredPopupRoute>(
      anchor, words.close(), [items](tk::BuildContext&) -> tk::WidgetRef { return tk::make<PopupMenu>(items); }, PopupPlacement::belowPoint);
  route->modal = false;
  route->elevated = ElevatedSurfaceTheme::isIn(context());
  if (const auto& second = widget().anchors->secondary) {
    const auto a = inNavigator(widget().anchors->primary), b = inNavigator(*second);
    // The second point may lie above or left of the first: (100, 80) and (40, 60) normalize to a
    // 60 by 20 rectangle at (40, 60).
    if (a && b) route->avoid = QRectF(*a, *b).normalized();
  }
  _route = route;
  _navigator->push(route).then([this, alive, route](const tk::RouteResult&) {
    if (alive) handlePopped(route);
  });
}

void TextSelectionMenuState::openEditMenu(std::vector<PopupMenuItem> items) {
  // The rectangle and rows are set before the route receives their holders; later changes reach
  // the open menu through the same two objects.
  updateSelection();
  _items->setValue(std::move(items));
  auto route = std::make_shared<EditMenuRoute>(_items, _anchorRect, ElevatedSurfaceTheme::isIn(context()));
  _route = route;
  const ViewGuard::Token alive = _guard.token();
  _navigator->push(route).then([this, alive, route](const tk::RouteResult&) {
    if (alive) handlePopped(route);
  });
}

void TextSelectionMenuState::updateSelection() {
  if (!widget().anchors) return;
  const TextSelectionAnchors& a = *widget().anchors;
  // Without a second point the primary stands in for it, giving an empty rectangle at that point.
  const auto first = inNavigator(a.primary), second = inNavigator(a.secondary.value_or(a.primary));
  if (first && second) _anchorRect->setValue(QRectF(*first, *second).normalized());
}

void TextSelectionMenuState::updateItems() {
  // The menu may have closed between the update and this callback.
  if (!editMenuRoute()) return;
  std::vector<PopupMenuItem> items = textMenuItems(widget().buttonItems, UiLocalizations::of(context()));
  if (items.empty()) {
    close();
    return;
  }
  _items->setValue(std::move(items));
}

void TextSelectionMenuState::handlePopped(const std::shared_ptr<tk::PopupRoute>& route) {
  // A route that close() has let go no longer matches, so its pop stays silent. _route is emptied
  // before onClosed, so the owner's reaction finds no menu open.
  if (route != _route || !mounted()) return;
  _route.reset();
  if (widget().onClosed) widget().onClosed();
}

void TextSelectionMenuState::close() {
  if (!_route) return;
  std::shared_ptr<tk::PopupRoute> route = std::move(_route);
  // After the frame: the navigator may be building now. The route knows its navigator while
  // that lives.
  tk::Scheduler::instance().addPostFrameCallback([route](tk::Duration) {
    tk::NavigatorState* navigator = route->navigator();
    if (!navigator) return;
    // pop() takes the topmost route, so it is used only when this one is on top. A route covered
    // by another is removed by itself, and one no longer active is left alone.
    if (route->isCurrent()) navigator->pop();
    else if (route->isActive()) navigator->removeRoute(*route);
  });
  tk::Scheduler::instance().scheduleFrame();
}

}  // namespace tavik
