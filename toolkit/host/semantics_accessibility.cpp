/*
 * Shows a view's semantics tree to accessibility clients through QAccessible. Nodes are addressed
 * by path, the child indices from the root down, and get an interface the first time one is asked
 * for; interfaces hold the path and look the node up anew in each call. A finished frame marks the
 * tree stale, and a listening client or the next question rebuilds it. A rebuild compares the old
 * and new trees, tells clients what went, came or changed, and retires the interfaces of nodes
 * that went. Node pointers therefore last only until the next rebuild.
 */
#include "toolkit/host/semantics_accessibility.h"

#include "toolkit/widgets/view_root.h"

#include <QGuiApplication>
#include <algorithm>

namespace tk {

namespace {

// Bridges now alive, in the order they were made. The window factory is a plain function without
// state and finds its bridge through this list.
std::vector<SemanticsAccessibility*>& bridges() {
  static std::vector<SemanticsAccessibility*> all;
  return all;
}

QWindow* topLevel(QWindow* w) {
  while (w && w->parent()) w = w->parent();
  return w;
}

// A path starts with itself, and the empty path starts every path: {0, 2, 1} starts with {0, 2},
// but {0} does not.
bool startsWith(const SemanticsAccessibility::Path& path, const SemanticsAccessibility::Path& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The first child whose global rectangle holds the point, or null.
QAccessibleInterface* childAtPoint(const QAccessibleInterface& parent, int x, int y) {
  // Goes from the last child back, so where children overlap the later one wins.
  for (int i = parent.childCount() - 1; i >= 0; --i) {
    QAccessibleInterface* c = parent.child(i);
    if (c && c->rect().contains(x, y)) return c;
  }
  return nullptr;
}

// One semantics node. Holds its bridge and path; the bridge deletes it when the node goes.
class NodeAccessible final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleTextInterface,
                             public QAccessibleValueInterface {
  // May dangle once _gone is set, so methods check that flag before they use it.
  SemanticsAccessibility& _bridge;
  // Set when the node went: the interface then answers nothing and never touches the bridge
  // again (which may be gone) until Qt deletes it, after the call that may be running on it.
  bool _gone = false;

 public:
  NodeAccessible(SemanticsAccessibility& bridge, SemanticsAccessibility::Path path)
      : _bridge(bridge), path(std::move(path)) {}
  // Fixed for life: the interface stands for a place in the tree, and whichever node of the same
  // role is there answers through it.
  const SemanticsAccessibility::Path path;

  void markGone() { _gone = true; }
  SemanticsAccessibility* bridge() const { return _gone ? nullptr : &_bridge; }
  // A query may rebuild the tree, which may mark this interface gone.
  const SemanticsNode* node() const {
    if (_gone) return nullptr;
    // The result points into the bridge's tree, so callers fetch it again in each call and do not
    // store it.
    const SemanticsNode* n = _bridge.node(path);
    return _gone ? nullptr : n;
  }
  bool isRootText() const { return path == SemanticsAccessibility::kRootText; }
  bool isValid() const override { return node() != nullptr && _bridge.window(); }
  // With no QObject behind it, Qt can find this interface only by the id it is registered under.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _gone ? nullptr : _bridge.frame(); }

  QAccessibleInterface* parent() const override {
    if (_gone) return nullptr;
    // Top nodes, whose path is a single index, hang directly below the window's interface.
    if (path.size() <= 1) return _bridge.frameInterface();
    return _bridge.interfaceAt(SemanticsAccessibility::Path(path.begin(), path.end() - 1));
  }
  // An index outside the node's children finds no node and gives null.
  QAccessibleInterface* child(int index) const override {
    if (_gone) return nullptr;
    SemanticsAccessibility::Path p = path;
    p.push_back(index);
    return _bridge.interfaceAt(p);
  }
  int childCount() const override {
    const SemanticsNode* n = node();
    // The root text is a leaf for clients, though the node behind it is the root that holds the
    // whole tree.
    return n && !isRootText() ? int(n->children.size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* c = dynamic_cast<const NodeAccessible*>(child);
    if (isRootText()) return -1;
    // A child is exactly one level deeper below the same path and bridge: {1, 3} is child 3 of
    // {1}, while {1, 3, 0} is not a child of {1}.
    if (!c || _gone || c->bridge() != &_bridge || c->path.size() != path.size() + 1 || !startsWith(c->path, path)) return -1;
    return c->path.back();
  }
  QAccessibleInterface* childAt(int x, int y) const override { return childAtPoint(*this, x, y); }
  QAccessibleInterface* focusChild() const override {
    if (_gone) return nullptr;
    const SemanticsAccessibility::Path focused = _bridge.focusedPath();
    // Focus on this node itself does not count, just focus somewhere below it, at whatever depth.
    if (focused.size() <= path.size() || !startsWith(focused, path)) return nullptr;
    return _bridge.interfaceAt(focused);
  }

  QString text(QAccessible::Text t) const override {
    const SemanticsNode* n = node();
    if (!n) return {};
    switch (t) {
      case QAccessible::Name: return accessibleName(*n);
      case QAccessible::Description: return accessibleDescription(*n);
      // A text field answers through accessibleText, so an obscured one gives bullets and not its
      // value.
      case QAccessible::Value: return n->isTextField ? accessibleText(*n) : n->value;
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const SemanticsNode* n = node();
    // The window that holds the view, which may lie inside the top-level one; node rectangles are
    // mapped from its coordinates.
    QWindow* w = n ? _bridge.window() : nullptr;
    if (!n || !w) return {};
    // Rounds outwards, so a node spanning 0.4 to 10.2 is reported as 0 to 11.
    const QRect local = n->rect.toAlignedRect();
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override {
    const SemanticsNode* n = node();
    if (n && isRootText()) return QAccessible::StaticText;
    return n ? accessibleRole(*n) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    const SemanticsNode* n = node();
    if (!n) {
      // A node that went is reported as invisible, not as a node with default state.
      QAccessible::State s;
      s.invisible = true;
      return s;
    }
    return isRootText() ? QAccessible::State() : accessibleState(*n);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The casts matter: with several bases each interface sits at its own address, and the caller
    // turns the void pointer straight back into the asked type.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    const SemanticsNode* n = node();
    // Text and value are offered only where the node has them, so clients do not take a plain node
    // for an editor or a slider.
    if (type == QAccessible::TextInterface && n && n->isTextField && !isRootText())
      return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::ValueInterface && n && n->range && !isRootText())
      return static_cast<QAccessibleValueInterface*>(this);
    return nullptr;
  }

  // Actions: the tap, the adjustments, focus and the clipboard ones the node offers.
  QStringList actionNames() const override {
    QStringList names;
    const SemanticsNode* n = node();
    if (!n || !n->isEnabled || isRootText()) return names;
    // One tap callback goes by two names: toggle where the node has a checked state, even an
    // unchecked one, and press elsewhere. doAction accepts both.
    if (n->onTap) names << (n->checked ? toggleAction() : pressAction());
    if (n->onIncrease) names << increaseAction();
    if (n->onDecrease) names << decreaseAction();
    if (n->onFocus) names << setFocusAction();
    if (n->onDismiss) names << QStringLiteral("dismiss");
    if (n->onCopy) names << QStringLiteral("copy");
    if (n->onCut) names << QStringLiteral("cut");
    if (n->onPaste) names << QStringLiteral("paste");
    if (n->onShowMenu) names << showMenuAction();
    return names;
  }
  void doAction(const QString& name) override {
    const SemanticsNode* n = node();
    // Same conditions as actionNames, since a client may call an action that it never saw listed.
    if (!n || !n->isEnabled || isRootText()) return;
    const std::pair<QString, const std::function<void()>*> actions[] = {
        {pressAction(), &n->onTap},        {toggleAction(), &n->onTap},
        {increaseAction(), &n->onIncrease}, {decreaseAction(), &n->onDecrease},
        {setFocusAction(), &n->onFocus},    {QStringLiteral("dismiss"), &n->onDismiss},
        {QStringLiteral("copy"), &n->onCopy}, {QStringLiteral("cut"), &n->onCut},
        {QStringLiteral("paste"), &n->onPaste}, {showMenuAction(), &n->onShowMenu}};
    // Returns straight after perform: the action may have rebuilt the tree, which would leave `n`
    // and the pointers in this table dangling.
    for (const auto& [actionName, action] : actions)
      if (actionName == name && *action) return _bridge.perform(*action);
  }
  // Tells clients which keys to mention; nothing here handles them.
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == showMenuAction()) return {QStringLiteral("Shift+F10"), QStringLiteral("Menu")};
    return {};
  }

  // The number of an adjustable node. Setting it moves one step towards the asked number by the
  // node's own increase or decrease, so the value stays one the control can take.
  QVariant currentValue() const override {
    const SemanticsNode* n = node();
    return n && n->range ? QVariant(n->range->current) : QVariant();
  }
  void setCurrentValue(const QVariant& value) override {
    const SemanticsNode* n = node();
    if (!n || !n->range || !n->isEnabled) return;
    const double to = value.toDouble();
    // At 40, asking for 70 runs onIncrease once and asking for 10 runs onDecrease once; a client
    // has to repeat the call to get all the way. An equal value picks onDecrease here but is
    // stopped by the next line.
    const std::function<void()>& step = to > n->range->current ? n->onIncrease : n->onDecrease;
    if (to != n->range->current && step) _bridge.perform(step);
  }
  QVariant maximumValue() const override {
    const SemanticsNode* n = node();
    return n && n->range ? QVariant(n->range->max) : QVariant();
  }
  QVariant minimumValue() const override {
    const SemanticsNode* n = node();
    return n && n->range ? QVariant(n->range->min) : QVariant();
  }
  QVariant minimumStepSize() const override {
    const SemanticsNode* n = node();
    return n && n->range ? QVariant(n->range->step) : QVariant();
  }

  // The text of an editable field; there is no selection to report.
  QString fieldText() const {
    // Counts and offsets of this interface refer to the text as shown, which for an obscured field
    // is its bullets.
    const SemanticsNode* n = node();
    return n ? accessibleText(*n) : QString();
  }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  // The caret is always reported at the end of the text.
  int cursorPosition() const override { return int(fieldText().size()); }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString t = fieldText();
    // A negative or too large end means the end of the text: on "hello", (2, -1) gives "llo". A
    // start past the end is pulled back to it, so (4, 2) gives an empty string.
    if (end < 0 || end > t.size()) end = int(t.size());
    start = std::clamp(start, 0, end);
    return t.mid(start, end - start);
  }
  int characterCount() const override { return int(fieldText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }
};

// The top-level window that shows a view: its children are the semantics tree's top nodes.
class WindowAccessible final : public QAccessibleInterface {
 public:
  explicit WindowAccessible(QWindow* frame) : _frame(frame) {}

  // Looked up afresh on each call, so this interface can outlive the bridge and then simply has no
  // children.
  SemanticsAccessibility* bridge() const { return _frame ? SemanticsAccessibility::forFrame(_frame) : nullptr; }
  bool isValid() const override { return bool(_frame); }
  QObject* object() const override { return _frame; }
  QWindow* window() const override { return _frame; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
  QAccessibleInterface* child(int index) const override {
    SemanticsAccessibility* b = bridge();
    if (!b) return nullptr;
    // The root's own text, when there is some, is child 0 and moves the tree's nodes up by one:
    // child 3 is then the node at path {2}. childCount and indexOfChild must use the same shift.
    if (!b->hasRootText()) return b->interfaceAt({index});
    return index == 0 ? b->interfaceAt(SemanticsAccessibility::kRootText) : b->interfaceAt({index - 1});
  }
  int childCount() const override {
    SemanticsAccessibility* b = bridge();
    return b ? int(b->tree().children.size()) + (b->hasRootText() ? 1 : 0) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* c = dynamic_cast<const NodeAccessible*>(child);
    SemanticsAccessibility* b = bridge();
    // A node marked gone reports a null window, so it fails this test and is no longer a child.
    if (!b || !c || c->path.size() != 1 || c->window() != _frame) return -1;
    if (c->isRootText()) return 0;
    return c->path.front() + (b->hasRootText() ? 1 : 0);
  }
  QAccessibleInterface* childAt(int x, int y) const override { return childAtPoint(*this, x, y); }
  QAccessibleInterface* focusChild() const override {
    SemanticsAccessibility* b = bridge();
    if (!b) return nullptr;
    const SemanticsAccessibility::Path focused = b->focusedPath();
    // No focused node gives an empty path, which stands for the root and has no interface.
    return focused.empty() ? nullptr : b->interfaceAt(focused);
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && _frame ? _frame->title() : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return _frame ? _frame->geometry() : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Window; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!_frame) return s;
    s.invisible = !_frame->isVisible();
    s.active = _frame->isActive();
    s.focusable = true;
    s.focused = _frame->isActive();
    return s;
  }

 private:
  // Becomes null when the window is destroyed, after which this interface is no longer valid.
  QPointer<QWindow> _frame;
};

// Qt asks factories with each class name up an object's inheritance chain, so answering to
// "QWindow" covers the derived windows too. Windows inside others and those showing no view are
// left to Qt.
QAccessibleInterface* windowFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QWindow")) return nullptr;
  auto* w = qobject_cast<QWindow*>(object);
  if (!w || w->parent() || !SemanticsAccessibility::forFrame(w)) return nullptr;
  return new WindowAccessible(w);
}

}  // namespace

// The order decides when several flags hold: a list item with a tap is a ListItem, not a Button.
// Rebuilds also compare roles to tell whether a place still holds the same thing, so a changed
// mapping changes which nodes are replaced.
QAccessible::Role accessibleRole(const SemanticsNode& n) {
  if (n.isTextField) return QAccessible::EditableText;
  if (n.isDialog) return QAccessible::Dialog;
  if (n.isAlert) return QAccessible::AlertMessage;
  if (n.isList) return QAccessible::List;
  if (n.isListItem) return QAccessible::ListItem;
  if (n.isSlider) return QAccessible::Slider;
  // It is having a checked state that makes a check box, whether it is true or false.
  if (n.isButton) return n.checked ? QAccessible::CheckBox : QAccessible::Button;
  if (n.isHeader) return QAccessible::Heading;
  if (n.isTabPanel) return QAccessible::Pane;
  if (n.checked) return QAccessible::CheckBox;
  if (n.onTap) return QAccessible::Button;
  return n.children.empty() ? QAccessible::StaticText : QAccessible::Grouping;
}

QAccessible::State accessibleState(const SemanticsNode& n) {
  QAccessible::State s;
  s.disabled = !n.isEnabled;
  s.focusable = n.isFocusable || n.isTextField || n.isFocused;
  s.focused = n.isFocused;
  s.selected = n.isSelected;
  s.selectable = n.isSelected;
  // An unset value means that the state does not apply: no checked value is not checkable, while
  // false is checkable and unchecked.
  s.checkable = n.checked.has_value();
  s.checked = n.checked.value_or(false);
  s.expandable = n.expanded.has_value();
  s.expanded = n.expanded.value_or(false);
  // Not just the opposite of expanded: a node that cannot expand is neither expanded nor
  // collapsed.
  s.collapsed = n.expanded.has_value() && !*n.expanded;
  s.editable = n.isTextField && !n.isReadOnly;
  s.readOnly = n.isTextField && n.isReadOnly;
  s.passwordEdit = n.isObscured;
  s.multiLine = n.isTextField && n.isMultiline;
  s.modal = n.isDialog || n.isModal;
  s.hasPopup = bool(n.onShowMenu);
  return s;
}

// A tooltip reaches the tree as its region's hint: an unlabelled node (an icon-only button) is
// named by it, and then has no description left.
QString accessibleName(const SemanticsNode& n) { return n.label.isEmpty() ? n.hint : n.label; }

// Empty for an unlabelled node, whose hint already serves as the name and would otherwise be read
// twice.
QString accessibleDescription(const SemanticsNode& n) { return n.label.isEmpty() ? QString() : n.hint; }

QString accessibleText(const SemanticsNode& n) {
  if (!n.isObscured) return n.value;
  // One bullet per user-perceived character: the length is what a user may know, never the text.
  return QString(n.currentValueLength.value_or(int(n.value.size())), QChar(0x2022));
}

SemanticsAccessibility::SemanticsAccessibility(ViewRoot& view, QWindow& window) : _view(view), _window(&window) {
  // The window factory is installed while any bridge exists.
  if (bridges().empty()) QAccessible::installFactory(windowFactory);
  // From here on forFrame can find this bridge, and through it the window factory.
  bridges().push_back(this);
}

SemanticsAccessibility::~SemanticsAccessibility() {
  auto& all = bridges();
  // Off the list first, so window interfaces stop finding this bridge before its nodes are
  // retired.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (all.empty()) QAccessible::removeFactory(windowFactory);
  // The empty path covers every node. They are marked gone because Qt may delete them only after
  // this bridge has been destroyed.
  dropFrom({});
}

SemanticsAccessibility* SemanticsAccessibility::forFrame(const QWindow* frame) {
  // Windows inside the same top-level window share a frame; the bridge made first answers for it.
  for (SemanticsAccessibility* b : bridges())
    if (b->frame() == frame) return b;
  return nullptr;
}

// Worked out on each call, so it follows the window when that is put inside another one.
QWindow* SemanticsAccessibility::frame() const { return topLevel(_window.data()); }

QAccessibleInterface* SemanticsAccessibility::frameInterface() const {
  QWindow* f = frame();
  return f ? QAccessible::queryAccessibleInterface(f) : nullptr;
}

void SemanticsAccessibility::frameDone() {
  // Just marking it keeps frames cheap while nobody listens.
  _stale = true;
  // Clients that listen hear of changes as the frames make them; without any, the tree waits
  // for the first question.
  if (QAccessible::isActive()) rebuild();
}

const SemanticsNode& SemanticsAccessibility::tree() {
  // Any query may end up here and rebuild, which can retire the very interface that asked.
  if (_stale) rebuild();
  return _tree;
}

bool SemanticsAccessibility::hasRootText() {
  const SemanticsNode& root = tree();
  // Only the root's label and value count as its text; clients see them as a separate static text
  // beside the top nodes.
  return !root.label.isEmpty() || !root.value.isEmpty();
}

const SemanticsNode* SemanticsAccessibility::node(const Path& path) {
  if (path == kRootText) return hasRootText() ? &_tree : nullptr;
  // The empty path gives the root itself. An index that no longer fits gives null, so an outdated
  // path is harmless to ask about.
  const SemanticsNode* n = &tree();
  for (int i : path) {
    if (i < 0 || size_t(i) >= n->children.size()) return nullptr;
    n = &n->children[size_t(i)];
  }
  return n;
}

QAccessibleInterface* SemanticsAccessibility::interfaceAt(const Path& path) {
  // Looking up the node comes before looking in _ids, because it may rebuild the tree and drop
  // entries from that map.
  if (path.empty() || !node(path)) return nullptr;
  if (auto it = _ids.find(path); it != _ids.end()) return QAccessible::accessibleInterface(it->second);
  auto* iface = new NodeAccessible(*this, path);
  // Registering gives the interface to Qt's cache, and dropFrom later has it deleted by this id.
  // While the entry stays, the same path gives the same interface.
  _ids[path] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

void SemanticsAccessibility::perform(const std::function<void()>& action) {
  const std::function<void()> run = action;  // the action may rebuild the tree that holds it
  // Neither `action` nor the node it came from may be used after this.
  run();
  // The action has probably changed what the tree describes, so the next question reads it anew
  // even before the frame is drawn.
  _stale = true;
  _view.scheduleFrame();
}

SemanticsAccessibility::Path SemanticsAccessibility::focusedPath() {
  // The deepest focused node: a region that holds focus (a row around its field) gives way to
  // the focused node inside it.
  Path path, found;
  const SemanticsNode* n = &tree();
  const auto focused = [](const SemanticsNode& x) { return x.isFocused; };
  for (bool descended = true; descended;) {
    descended = false;
    for (size_t i = 0; i < n->children.size(); ++i) {
      const SemanticsNode& c = n->children[i];
      // Follows the first child with focus in its subtree and remembers the last focused node on
      // the way down: with a focused row {2} around a focused field {2, 0}, the answer is {2, 0}.
      if (c.find(focused)) {
        path.push_back(int(i));
        if (c.isFocused) found = path;
        n = &c;
        descended = true;
        break;
      }
    }
  }
  // Empty when no node below the root has focus.
  return found;
}

void SemanticsAccessibility::dropFrom(const Path& path) {
  std::vector<QAccessible::Id> ids;
  // Relies on _ids being sorted by path, which keeps a subtree together right after its top:
  // dropping {1} takes {1}, {1, 0} and {1, 4} and stops at {2}.
  for (auto it = _ids.lower_bound(path); it != _ids.end() && startsWith(it->first, path);) {
    if (auto* node = static_cast<NodeAccessible*>(QAccessible::accessibleInterface(it->second))) node->markGone();
    ids.push_back(it->second);
    // Taken out at once although deletion waits, so a new node at the same path gets a fresh
    // interface straight away.
    it = _ids.erase(it);
  }
  // Deleted once the running call returns: a query on an interface may be what rebuilt the tree.
  auto remove = [ids] {
    for (QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
  };
  if (ids.empty()) return;
  // Without an application object no event loop would run the deletion, so it is done here.
  if (qApp)
    QMetaObject::invokeMethod(qApp, remove, Qt::QueuedConnection);
  else
    remove();
}

namespace {

// Paths under `path` whose node goes: children past the new count, or one whose role changed
// (a different thing now stands there).
void collectGone(const SemanticsNode& before, const SemanticsNode& after, SemanticsAccessibility::Path& path,
                 std::vector<SemanticsAccessibility::Path>& gone) {
  // Nodes are matched by place: going from three children to two, {2} goes, whichever was really
  // removed. Only the top of a subtree that goes is listed, as dropFrom takes what lies below it.
  for (size_t i = 0; i < before.children.size(); ++i) {
    path.push_back(int(i));
    if (i >= after.children.size() || accessibleRole(before.children[i]) != accessibleRole(after.children[i]))
      gone.push_back(path);
    else
      collectGone(before.children[i], after.children[i], path, gone);
    // One path is shared by the whole walk, so each level must leave it as it found it.
    path.pop_back();
  }
}

}  // namespace

void SemanticsAccessibility::rebuild() {
  // Cleared first, because clients may ask questions while the events below are sent, and those
  // must not start another rebuild.
  _stale = false;
  RenderObject* root = &_view.renderView();
  SemanticsNode next = buildSemanticsTree(*root);
  SemanticsNode before = std::move(_tree);
  Path path;
  std::vector<Path> gone;
  collectGone(before, next, path, gone);
  const auto hasText = [](const SemanticsNode& n) { return !n.label.isEmpty() || !n.value.isEmpty(); };
  // collectGone compares children only, so the root's own text is checked separately.
  if (hasText(before) && !hasText(next)) gone.push_back(kRootText);
  // Removals are told while the old tree still answers for the nodes that go.
  _tree = std::move(before);
  for (const Path& p : gone) {
    // A node no client ever asked for has no interface, and its removal is not told.
    if (auto it = _ids.find(p); it != _ids.end()) {
      QAccessibleEvent e(QAccessible::accessibleInterface(it->second), QAccessible::ObjectDestroyed);
      sendEvent(e);
    }
  }
  // From here on questions are answered from the new tree.
  before = std::move(_tree);
  _tree = std::move(next);
  // Must come before announce, so that a node with a new role gets a new interface and not the
  // retired one of its place.
  for (const Path& p : gone) dropFrom(p);
  announce(before, _tree, path);
  if (hasText(_tree)) {
    if (!hasText(before)) {
      // interfaceAt makes the interface if need be, so the text is known to Qt when its creation
      // is told.
      QAccessibleEvent e(interfaceAt(kRootText), QAccessible::ObjectCreated);
      sendEvent(e);
    } else if (_ids.count(kRootText) && (before.label != _tree.label || before.value != _tree.value)) {
      QAccessibleEvent e(interfaceAt(kRootText), QAccessible::NameChanged);
      sendEvent(e);
    }
  }
  const Path focused = focusedPath();
  // Told only when focus lands on another path. Losing focus sends nothing here but is remembered
  // below, so a later return to the same node is told again.
  if (!focused.empty() && focused != _focused) {
    QAccessibleEvent e(interfaceAt(focused), QAccessible::Focus);
    sendEvent(e);
  }
  _focused = focused;
}

void SemanticsAccessibility::announce(const SemanticsNode& before, const SemanticsNode& after, Path& path) {
  // Known means that a client has been given this node's interface; the root always counts.
  // Changes of unknown nodes are not told, but the walk goes on below them, since a deeper node
  // may be known.
  const bool known = path.empty() || _ids.count(path) > 0;
  if (!path.empty() && known) {
    QAccessibleInterface* iface = interfaceAt(path);
    auto send = [this](QAccessibleEvent&& e) { sendEvent(e); };
    const bool renamed = accessibleName(before) != accessibleName(after);
    if (renamed) send(QAccessibleEvent(iface, QAccessible::NameChanged));
    if (accessibleDescription(before) != accessibleDescription(after))
      send(QAccessibleEvent(iface, QAccessible::DescriptionChanged));
    if (before.value != after.value) {
      // A text field reports its whole old text as replaced by the new one from offset 0, both
      // with bullets if it is obscured.
      if (after.isTextField)
        send(QAccessibleTextUpdateEvent(iface, 0, accessibleText(before), accessibleText(after)));
      else
        send(QAccessibleValueChangeEvent(iface, after.value));
    }
    const QAccessible::State was = accessibleState(before), now = accessibleState(after);
    // The event wants the flags that flipped, not the new state: a box going from unchecked to
    // checked, like one going back, sets `checked` here. Flags not compared below change without
    // an event.
    QAccessible::State changed;
    changed.disabled = was.disabled != now.disabled;
    changed.focused = was.focused != now.focused;
    changed.selected = was.selected != now.selected;
    changed.checked = was.checked != now.checked;
    changed.expanded = was.expanded != now.expanded;
    changed.collapsed = was.collapsed != now.collapsed;
    changed.readOnly = was.readOnly != now.readOnly;
    if (!(changed == QAccessible::State())) send(QAccessibleStateChangeEvent(iface, changed));
    // A live region is read out again when what it says changes. Qt's AT-SPI bridge carries no
    // live attribute and drops value changes of nodes without a numeric value, so the change
    // also goes out as the name's; an assertive region raises an alert besides.
    if (after.liveRegion != SemanticsLiveRegion::off && (renamed || before.value != after.value)) {
      // A changed name has already been sent above, and a second event could have it read twice.
      if (!renamed) send(QAccessibleEvent(iface, QAccessible::NameChanged));
      if (after.liveRegion == SemanticsLiveRegion::assertive) send(QAccessibleEvent(iface, QAccessible::Alert));
    }
  }
  // Uses the same test of place and role as collectGone, so a place whose old node was dropped is
  // treated as new here.
  for (size_t i = 0; i < after.children.size(); ++i) {
    path.push_back(int(i));
    const bool isNew =
        i >= before.children.size() || accessibleRole(before.children[i]) != accessibleRole(after.children[i]);
    // A new node is told to a client that knows its parent; its own subtree is read on demand.
    if (!isNew)
      announce(before.children[i], after.children[i], path);
    else if (known) {
      // Asking for the interface also registers it, which makes the node known and has its changes
      // told from the next rebuild on.
      QAccessibleEvent e(interfaceAt(path), QAccessible::ObjectCreated);
      sendEvent(e);
      // A toast or banner is read out as it appears; a dialog tells that it opened; a live
      // region that comes with its text (a result in place of a spinner) is read as if it changed.
      const SemanticsNode& c = after.children[i];
      // An alert is tested before a dialog in the event below, so a node that is both raises Alert
      // and not DialogStart.
      if (c.isAlert || c.isDialog) {
        QAccessibleEvent told(interfaceAt(path), c.isAlert ? QAccessible::Alert : QAccessible::DialogStart);
        sendEvent(told);
      } else if (c.liveRegion != SemanticsLiveRegion::off && !accessibleName(c).isEmpty()) {
        // A region that arrives without a name is not announced; it is heard once a later change
        // gives it something to say.
        QAccessibleEvent told(interfaceAt(path), QAccessible::NameChanged);
        sendEvent(told);
        if (c.liveRegion == SemanticsLiveRegion::assertive) {
          QAccessibleEvent alert(interfaceAt(path), QAccessible::Alert);
          sendEvent(alert);
        }
      }
    }
    path.pop_back();
  }
}

}  // namespace tk
