/*
 * Keeps one text selection across several selectables and drives it from pointer and keyboard. The
 * area's state owns a shared registry and publishes it to the subtree through an inherited value,
 * from which paragraphs get their registrar. Gestures turn a window point into a selectable's
 * index and an offset; the registry stores two such points as anchor and extent and spreads them
 * into one range per selectable. Indices count in reading order, so that order is taken again for
 * each new selection. Applying a selection ends with the change callback, which reports the
 * selected text.
 */
#include "toolkit/widgets/selection_area.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace tk {

// ---- registry

void SelectionRegistry::add(Selectable* s) {
  // Adding a selectable twice keeps one entry.
  if (std::find(_items.begin(), _items.end(), s) == _items.end()) _items.push_back(s);
}

void SelectionRegistry::remove(Selectable* s) {
  std::erase(_items, s);
  const auto it = std::find(_ordered.begin(), _ordered.end(), s);
  if (it != _ordered.end()) {
    // `_ranges` runs parallel to `_ordered`, so the same position leaves both. The range goes
    // first, because erasing from `_ordered` invalidates `it`.
    _ranges.erase(_ranges.begin() + (it - _ordered.begin()));
    _ordered.erase(it);
  }
  // A selection that started or ended in it is gone with it.
  if (_anchor.index >= 0 || _extent.index >= 0) {
    // Done for whichever selectable leaves, since the points are indices and would shift: with
    // points at 1 and 3, removing item 0 would leave them naming other items.
    _anchor = _extent = {};
    _ranges.assign(_ordered.size(), {0, 0});
  }
}

std::vector<Selectable*> SelectionRegistry::inReadingOrder() const {
  // Sorts a copy, so `_items` keeps the order of registration, and the stable sort falls back on
  // that order for equal positions.
  std::vector<Selectable*> v = _items;
  std::stable_sort(v.begin(), v.end(), [](Selectable* a, Selectable* b) {
    const QRectF ra = a->selectableGlobalBounds(), rb = b->selectableGlobalBounds();
    // One row when they overlap vertically; rows top to bottom, left to right within a row.
    const bool sameRow = ra.top() < rb.bottom() && rb.top() < ra.bottom();
    // Spans 0 to 20 and 10 to 30 overlap, so the left edges decide. Spans 0 to 20 and 20 to 40
    // only touch and count as two rows.
    return sameRow ? ra.left() < rb.left() : ra.top() < rb.top();
  });
  return v;
}

// Tries a direct hit first, then goes by height. With paragraphs at y 0 to 20 and 30 to 50, a
// point at y 25 gives the start of the second, one beside a paragraph gives the offset that
// paragraph reports, and one at y 60 gives the end of the last. Index -1 comes back only when
// nothing is registered.
SelectionRegistry::Point SelectionRegistry::locate(QPointF p) const {
  const auto order = inReadingOrder();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i]->selectableGlobalBounds().contains(p)) return {int(i), order[i]->selectableOffsetAt(p)};
  for (size_t i = 0; i < order.size(); ++i) {
    const QRectF r = order[i]->selectableGlobalBounds();
    if (p.y() < r.top()) return {int(i), 0};
    if (p.y() <= r.bottom()) return {int(i), order[i]->selectableOffsetAt(p)};
  }
  if (order.empty()) return {};
  return {int(order.size()) - 1, order.back()->selectableLength()};
}

// Both indices must refer to the reading order as it is now. If either is -1, nothing is selected.
void SelectionRegistry::select(Point anchor, Point extent) {
  _ordered = inReadingOrder();
  _anchor = anchor;
  _extent = extent;
  apply();
}

void SelectionRegistry::apply() {
  _ranges.assign(_ordered.size(), {0, 0});
  const int n = int(_ordered.size());
  if (_anchor.index >= 0 && _extent.index >= 0 && _anchor.index < n && _extent.index < n) {
    Point a = _anchor, b = _extent;
    // Only the local copies are swapped, so `_anchor` stays where the selection began and a
    // backward drag can turn round.
    if (b.index < a.index || (b.index == a.index && b.offset < a.offset)) std::swap(a, b);
    for (int k = a.index; k <= b.index; ++k) {
      const int len = _ordered[size_t(k)]->selectableLength();
      // From {0, 4} to {2, 3}, with a first length of 10, the ranges are 4 to 10, the whole of
      // item 1, and 0 to 3. Within one selectable both offsets apply.
      const int from = k == a.index ? a.offset : 0;
      const int to = k == b.index ? b.offset : len;
      // The length is read now, while an offset may date from an earlier press, so it is held
      // within the present text.
      _ranges[size_t(k)] = {std::clamp(from, 0, len), std::clamp(to, 0, len)};
    }
  }
  for (size_t k = 0; k < _ordered.size(); ++k) _ordered[k]->setSelectedRange(_ranges[k].first, _ranges[k].second);
  // Selectables that joined since the order was taken show nothing.
  for (Selectable* s : _items)
    if (std::find(_ordered.begin(), _ordered.end(), s) == _ordered.end()) s->setSelectedRange(0, 0);
  // Comes last, so a listener that asks for the selected text sees the finished ranges.
  if (onChanged) onChanged();
}

void SelectionRegistry::selectWordAt(QPointF global) {
  const Point p = locate(global);
  if (p.index < 0) return;
  // `p.index` is used on this order, so it has to match the one that locate has just sorted.
  _ordered = inReadingOrder();
  const auto [from, to] = _ordered[size_t(p.index)]->selectableWordAt(p.offset);
  _anchor = {p.index, from};
  _extent = {p.index, to};
  apply();
}

void SelectionRegistry::extendByWordTo(QPointF global) {
  if (_anchor.index < 0) return selectWordAt(global);
  const Point p = locate(global);
  if (p.index < 0) return;
  _ordered = inReadingOrder();
  const auto [from, to] = _ordered[size_t(p.index)]->selectableWordAt(p.offset);
  // With the anchor at offset 8, a point in a word spanning 2 to 6 moves the extent to 2, and one
  // in a word spanning 12 to 15 moves it to 15.
  const bool before = p.index < _anchor.index || (p.index == _anchor.index && p.offset < _anchor.offset);
  _extent = {p.index, before ? from : to};
  apply();
}

void SelectionRegistry::selectAll() {
  _ordered = inReadingOrder();
  // Keeps back() off an empty vector; the callback isn't called in this case.
  if (_ordered.empty()) return;
  _anchor = {0, 0};
  _extent = {int(_ordered.size()) - 1, _ordered.back()->selectableLength()};
  apply();
}

// Goes through apply, so the registered selectables are told to show nothing and the callback runs
// even when nothing was selected.
void SelectionRegistry::clear() {
  _ordered = inReadingOrder();
  _anchor = _extent = {};
  apply();
}

// Anchor and extent at one place are no selection, as a range such as 4 to 4 is empty.
bool SelectionRegistry::hasSelection() const {
  return std::any_of(_ranges.begin(), _ranges.end(), [](auto r) { return r.first < r.second; });
}

QString SelectionRegistry::selectedText() const {
  QStringList parts;
  for (size_t k = 0; k < _ordered.size() && k < _ranges.size(); ++k)
    if (_ranges[k].first < _ranges[k].second) parts << _ordered[k]->selectableText(_ranges[k].first, _ranges[k].second);
  return parts.join(QLatin1Char('\n'));
}

// ---- SelectionArea

namespace {

using RegistrarScope = InheritedValue<std::shared_ptr<SelectionRegistry>>;

}  // namespace

// The weak pointer doesn't keep the registry alive once the area's state is gone, so users have to
// check it. An empty one means no area above.
std::weak_ptr<SelectionRegistrar> SelectionArea::registrarOf(BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<RegistrarScope>();
  if (!scope) return {};
  return std::static_pointer_cast<SelectionRegistrar>(scope->value);
}

std::unique_ptr<StateBase> SelectionArea::createState() const { return std::make_unique<SelectionAreaState>(); }

void SelectionAreaState::initState() {
  if (widget().focusNode) {
    _node = widget().focusNode;
  } else {
    _ownNode = std::make_unique<FocusNode>(QStringLiteral("SelectionArea"));
    _node = _ownNode.get();
  }
  _registry->onChanged = [this] {
    if (mounted() && widget().onSelectionChanged) widget().onSelectionChanged(_registry->selectedText());
  };
}

// The callback captures `this`, and the shared registry can outlive the state.
void SelectionAreaState::dispose() { _registry->onChanged = nullptr; }

bool SelectionAreaState::copySelection() {
  if (!_registry->hasSelection()) return false;
  Clipboard* c = widget().clipboard;
  if (!c) {
    if (!_systemClipboard) _systemClipboard = std::make_unique<SystemClipboard>();
    c = _systemClipboard.get();
  }
  c->setText(_registry->selectedText());
  return true;
}

// From the outside in, the tree is gestures, focus, mouse region, registrar scope, child. The
// registry belongs to the state, so each build publishes the same one.
WidgetRef SelectionAreaState::build(BuildContext&) {
  auto scope = make<RegistrarScope>(_registry, widget().child);
  auto region = make<MouseRegion>(scope, MouseCursor::text);
  region->opaque = false;
  region->hitTestBehavior = HitTestBehavior::translucent;
  auto focus = make<Focus>(region, _node);
  focus->onKeyEvent = [this](FocusNode&, const KeyEvent& e) {
    if (e.type == KeyEvent::Type::up) return KeyEventResult::ignored;
    // Drops other flags, so the comparisons below are exact: Ctrl+Shift+C is not a copy.
    const auto mods = e.modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier && e.key == Qt::Key_C)
      return copySelection() ? KeyEventResult::handled : KeyEventResult::ignored;
    if (mods == Qt::ControlModifier && e.key == Qt::Key_A) {
      _registry->selectAll();
      return KeyEventResult::handled;
    }
    if (widget().onContextMenu && ((mods == Qt::NoModifier && e.key == Qt::Key_Menu) || (mods == Qt::ShiftModifier && e.key == Qt::Key_F10))) {
      const RenderObject* r = context().findRenderObject();
      const auto* box = dynamic_cast<const RenderBox*>(r);
      widget().onContextMenu(box ? box->localToGlobal(QPointF()) : QPointF());
      return KeyEventResult::handled;
    }
    // Escape is used up only while there is something to clear; otherwise it is reported as
    // ignored.
    if (mods == Qt::NoModifier && e.key == Qt::Key_Escape && _registry->hasSelection()) {
      _registry->clear();
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  };
  std::vector<GestureRecognizerFactory> gestures{
      recognizerFactory<PanGestureRecognizer>([this](PanGestureRecognizer& r) {
        r.onDown = [this](const DragDownDetails& d) {
          _node->requestFocus();
          const SelectionRegistry::Point at = _registry->locate(d.globalPosition);
          if (d.modifiers.testFlag(Qt::ShiftModifier)) {
            // Falls back on the last press when the registry has no anchor, which is the case
            // after a plain press, as that clears it.
            const SelectionRegistry::Point from = _registry->anchor().index >= 0 ? _registry->anchor() : _anchor;
            if (from.index >= 0) {
              _anchor = from;
              _registry->select(_anchor, at);
              return;
            }
          }
          _anchor = at;
          _registry->clear();
        };
        // Selects anew from the press to the pointer on each move, so dragging back shrinks the
        // selection.
        r.onUpdate = [this](const DragUpdateDetails& u) { _registry->select(_anchor, _registry->locate(u.globalPosition)); };
      }),
      recognizerFactory<DoubleTapGestureRecognizer>([this](DoubleTapGestureRecognizer& r) {
        r.onDoubleTapDown = [this](const TapDetails& t) {
          if (t.modifiers.testFlag(Qt::ShiftModifier)) _registry->extendByWordTo(t.globalPosition);
          else _registry->selectWordAt(t.globalPosition);
        };
      }),
  };
  if (widget().onContextMenu)
    gestures.push_back(recognizerFactory<TapGestureRecognizer>([this](TapGestureRecognizer& r) {
      r.onSecondaryTapUp = [this](const TapDetails& t) {
        _node->requestFocus();
        widget().onContextMenu(t.globalPosition);
      };
    }));
  auto raw = make<RawGestureDetector>(std::move(gestures), focus);
  raw->behavior = HitTestBehavior::translucent;
  raw->excludeFromSemantics = true;
  return raw;
}

// ---- SelectableText

WidgetRef SelectableText::build(BuildContext& context) const {
  const auto* def = DefaultTextStyle::of(context);
  TextStyle base = def ? def->style : TextStyle{};
  if (style) base = base.merge(*style);
  auto paragraph = make<RichText>(text);
  paragraph->baseStyle = base;
  paragraph->textAlign = textAlign;
  paragraph->maxLines = maxLines;
  if (maxLines) paragraph->overflow = TextOverflow::ellipsis;
  paragraph->textScale = MediaQuery::textScalerOf(context).factor;
  auto area = make<SelectionArea>(paragraph);
  area->clipboard = clipboard;
  return area;
}

}  // namespace tk
