#include "toolkit/host/semantics_accessibility.h"

#include "toolkit/host/host_window.h"
#include "toolkit/navigation/raw_tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/view_tester.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

using namespace tk;

namespace {

WidgetRef node(SemanticsProperties p, double height = 20) {
  auto s = std::make_shared<Semantics>(std::move(p), make<SizedBox>(100.0, height));
  s->container = true;
  return s;
}

// A button whose tooltip sits inside it, as the kit's icon buttons carry theirs.
WidgetRef tooltipped(SemanticsProperties p, const QString& tooltip) {
  auto s = std::make_shared<Semantics>(std::move(p), make<TooltipSemantics>(tooltip, make<SizedBox>(100.0, 20.0)));
  s->container = true;
  return s;
}

SemanticsProperties button(const char* label, bool selected, std::function<void()> onTap) {
  SemanticsProperties p;
  p.label = QString::fromUtf8(label);
  p.isButton = true;
  p.isFocusable = true;
  p.isSelected = selected;
  p.onTap = std::move(onTap);
  return p;
}

// What an accessibility client saw: the event type and the name of the node it was about.
struct Seen {
  QAccessible::Event type;
  QString name;
};

// A window over a headless view, with the events the bridge tells recorded.
class SemanticsAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setTitle(QStringLiteral("Example"));
    window.setGeometry(40, 30, 800, 600);
    bridge->sendEvent = [this](QAccessibleEvent& e) {
      if (QAccessibleInterface* i = e.accessibleInterface()) seen.push_back({e.type(), i->text(QAccessible::Name)});
    };
  }
  void TearDown() override { bridge.reset(); }
  // The destinations of a small home page: the first is tapped through its interface.
  WidgetRef page(int selected, const QString& title = QStringLiteral("Dashboard")) {
    std::vector<WidgetRef> rows;
    const char* labels[] = {"Dashboard", "Proxies", "Profiles"};
    for (int i = 0; i < 3; ++i) rows.push_back(node(button(labels[i], i == selected, [this, i] { tapped.push_back(i); })));
    SemanticsProperties heading;
    heading.label = title;
    heading.isHeader = true;
    rows.push_back(node(heading));
    return make<Column>(std::move(rows));
  }
  void show(WidgetRef w) {
    tester.pumpWidget(std::move(w));
    bridge->frameDone();
  }
  QAccessibleInterface* top() { return QAccessible::queryAccessibleInterface(&window); }
  bool sawEvent(QAccessible::Event type, const QString& name) const {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.type == type && s.name == name; });
  }

  QWindow window;
  ViewTester tester;
  std::unique_ptr<SemanticsAccessibility> bridge = std::make_unique<SemanticsAccessibility>(tester.view(), window);
  std::vector<Seen> seen;
  std::vector<int> tapped;
};

TEST_F(SemanticsAccessibilityTest, TheWindowListsTheNodesWithRolesNamesStatesAndBounds) {
  show(page(0));
  QAccessibleInterface* w = top();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->role(), QAccessible::Window);
  EXPECT_EQ(w->text(QAccessible::Name), QStringLiteral("Example"));
  ASSERT_EQ(w->childCount(), 4);
  EXPECT_EQ(w->parent()->role(), QAccessible::Application);

  const struct {
    QString name;
    QAccessible::Role role;
    bool selected;
  } expected[] = {{QStringLiteral("Dashboard"), QAccessible::Button, true},
                  {QStringLiteral("Proxies"), QAccessible::Button, false},
                  {QStringLiteral("Profiles"), QAccessible::Button, false},
                  {QStringLiteral("Dashboard"), QAccessible::Heading, false}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* c = w->child(i);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isValid());
    EXPECT_EQ(c->text(QAccessible::Name), expected[i].name);
    EXPECT_EQ(c->role(), expected[i].role);
    EXPECT_EQ(bool(c->state().selected), expected[i].selected);
    EXPECT_EQ(c->parent(), w);
    EXPECT_EQ(w->indexOfChild(c), i);
    // The same node keeps its interface (clients hold them by id).
    EXPECT_EQ(w->child(i), c);
    // Bounds are global: the window's origin plus the node's place in the view.
    // (The column centres its 100-wide rows in the 800-wide view.)
    EXPECT_EQ(c->rect(), QRect(window.mapToGlobal(QPoint(350, 20 * i)), QSize(100, 20)));
    EXPECT_EQ(w->childAt(c->rect().center().x(), c->rect().center().y()), c);
  }
  EXPECT_TRUE(w->child(2)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  EXPECT_TRUE(w->child(3)->actionInterface()->actionNames().isEmpty());
}

// Pressing a destination through its interface runs its tap; the next frame's change of
// selection is told to clients as state changes of the two destinations.
TEST_F(SemanticsAccessibilityTest, PressRunsTheTapAndTheNextFrameAnnouncesTheChange) {
  show(page(0));
  QAccessibleInterface* profiles = top()->child(2);
  QAccessibleInterface* dashboard = top()->child(0);
  profiles->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(tapped, std::vector<int>{2});

  seen.clear();
  show(page(2, QStringLiteral("Profiles")));
  EXPECT_TRUE(profiles->state().selected);
  EXPECT_FALSE(dashboard->state().selected);
  EXPECT_TRUE(sawEvent(QAccessible::StateChanged, QStringLiteral("Profiles")));
  EXPECT_TRUE(sawEvent(QAccessible::StateChanged, QStringLiteral("Dashboard")));
  // The heading keeps its interface and tells its new title.
  QAccessibleInterface* heading = top()->child(3);
  EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Profiles"));
  EXPECT_TRUE(sawEvent(QAccessible::NameChanged, QStringLiteral("Profiles")));
  EXPECT_FALSE(sawEvent(QAccessible::ObjectCreated, QStringLiteral("Profiles")));
}

// A node that goes takes its interface with it (told first); a node that comes is told to a
// client that knows its parent.
TEST_F(SemanticsAccessibilityTest, RemovedNodesLoseTheirInterfacesAndNewOnesAreAnnounced) {
  show(page(0));
  QAccessibleInterface* w = top();
  QAccessibleInterface* headingNode = w->child(3);
  const QAccessible::Id heading = QAccessible::uniqueId(headingNode);
  show(make<Column>(std::vector<WidgetRef>{node(button("Dashboard", true, {}))}));
  EXPECT_EQ(w->childCount(), 1);
  // A client may still be in a call on it: it answers as gone, and is deleted after the call.
  EXPECT_FALSE(headingNode->isValid());
  EXPECT_EQ(headingNode->parent(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(QAccessible::accessibleInterface(heading), nullptr);
  EXPECT_TRUE(sawEvent(QAccessible::ObjectDestroyed, QStringLiteral("Dashboard")));
  EXPECT_EQ(w->child(3), nullptr);

  seen.clear();
  show(page(0));
  EXPECT_EQ(w->childCount(), 4);
  EXPECT_TRUE(sawEvent(QAccessible::ObjectCreated, QStringLiteral("Profiles")));
  // A node whose role changes at the same place is a new thing: a new interface.
  const QAccessible::Id first = QAccessible::uniqueId(w->child(0));
  SemanticsProperties label;
  label.label = QStringLiteral("Dashboard");
  show(make<Column>(std::vector<WidgetRef>{node(label)}));
  EXPECT_EQ(w->child(0)->role(), QAccessible::StaticText);
  QCoreApplication::processEvents();
  EXPECT_EQ(QAccessible::accessibleInterface(first), nullptr);
}

// Text outside every node merges into the root: it is the window's first child, a static text,
// and the window's other children follow it.
TEST_F(SemanticsAccessibilityTest, TextThatNoNodeHoldsIsTheWindowsFirstChild) {
  SemanticsProperties free;
  free.label = QStringLiteral("Not connected");
  auto loose = std::make_shared<Semantics>(free, make<SizedBox>(100.0, 20.0));  // no node of its own
  show(make<Column>(std::vector<WidgetRef>{loose, node(button("Dashboard", true, {}))}));
  QAccessibleInterface* w = top();
  ASSERT_EQ(w->childCount(), 2);
  QAccessibleInterface* text = w->child(0);
  EXPECT_EQ(text->role(), QAccessible::StaticText);
  EXPECT_EQ(text->text(QAccessible::Name), QStringLiteral("Not connected"));
  EXPECT_EQ(text->childCount(), 0);
  EXPECT_EQ(w->indexOfChild(text), 0);
  QAccessibleInterface* dashboard = w->child(1);
  EXPECT_EQ(dashboard->text(QAccessible::Name), QStringLiteral("Dashboard"));
  EXPECT_EQ(w->indexOfChild(dashboard), 1);
  EXPECT_EQ(dashboard->parent(), w);

  const QAccessible::Id id = QAccessible::uniqueId(text);
  show(make<Column>(std::vector<WidgetRef>{node(button("Dashboard", true, {}))}));
  EXPECT_EQ(w->childCount(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
  EXPECT_TRUE(sawEvent(QAccessible::ObjectDestroyed, QStringLiteral("Not connected")));
  EXPECT_EQ(w->child(0), dashboard);
}

// The press that removes its own node: the next question to that interface rebuilds the tree
// inside the call and must find the interface gone, not deleted under it.
TEST_F(SemanticsAccessibilityTest, AnInterfaceWhoseNodeGoesDuringItsOwnCallAnswersAsGone) {
  bool pressed = false;
  show(make<Column>(std::vector<WidgetRef>{node(button("Dashboard", false, {})), node(button("Remove me", false, [&] { pressed = true; }))}));
  QAccessibleInterface* doomed = top()->child(1);
  tester.pumpWidget(make<Column>(std::vector<WidgetRef>{node(button("Dashboard", false, {}))}));
  bridge->frameDone();  // inactive: the tree waits for the next question
  doomed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(pressed);
  EXPECT_EQ(doomed->text(QAccessible::Name), QString());
  EXPECT_FALSE(doomed->isValid());
  EXPECT_EQ(doomed->childCount(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(top()->childCount(), 1);
}

TEST_F(SemanticsAccessibilityTest, TextFieldsGiveTheirTextButAnObscuredOneHidesIt) {
  const struct {
    bool obscured;
    QString read;
  } cases[] = {{false, QStringLiteral("hunter2")}, {true, QString(7, QChar(0x2022))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.obscured);
    SemanticsProperties field;
    field.label = QStringLiteral("Password");
    field.value = QStringLiteral("hunter2");
    field.isTextField = true;
    field.isObscured = c.obscured;
    field.isFocused = true;
    show(make<Column>(std::vector<WidgetRef>{node(field)}));
    QAccessibleInterface* f = top()->child(0);
    ASSERT_NE(f->textInterface(), nullptr);
    EXPECT_EQ(f->role(), QAccessible::EditableText);
    EXPECT_EQ(f->textInterface()->text(0, -1), c.read);
    EXPECT_EQ(f->textInterface()->characterCount(), 7);
    EXPECT_EQ(f->text(QAccessible::Value), c.read);
    EXPECT_EQ(bool(f->state().passwordEdit), c.obscured);
    EXPECT_TRUE(f->state().editable);
    EXPECT_EQ(top()->focusChild(), f);
  }
  EXPECT_TRUE(sawEvent(QAccessible::Focus, QStringLiteral("Password")));
}

// An icon-only button is named by its tooltip; a labelled one keeps its label as the name and
// tells its hint and tooltip as its description. A changed tooltip is a changed name.
TEST_F(SemanticsAccessibilityTest, ATooltipNamesAButtonWithoutALabel) {
  auto page = [this](const QString& tooltip) {
    SemanticsProperties icon = button("", false, [this] { tapped.push_back(0); });
    SemanticsProperties labelled = button("Save", false, [] {});
    labelled.hint = QStringLiteral("Writes the file");
    SemanticsProperties same = button("Close", false, [] {});
    return make<Column>(std::vector<WidgetRef>{tooltipped(icon, tooltip), tooltipped(labelled, QStringLiteral("Ctrl+S")),
                                               tooltipped(same, QStringLiteral("Close"))});
  };
  show(page(QStringLiteral("Refresh")));
  ASSERT_EQ(top()->childCount(), 3);
  const struct {
    QString name, description;
  } expected[] = {{QStringLiteral("Refresh"), QString()},
                  {QStringLiteral("Save"), QStringLiteral("Writes the file\nCtrl+S")},
                  {QStringLiteral("Close"), QStringLiteral("Close")}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* c = top()->child(i);
    EXPECT_EQ(c->role(), QAccessible::Button);
    EXPECT_EQ(c->text(QAccessible::Name), expected[i].name);
    EXPECT_EQ(c->text(QAccessible::Description), expected[i].description);
  }
  top()->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(tapped, std::vector<int>{0});

  seen.clear();
  show(page(QStringLiteral("Reload")));
  EXPECT_EQ(top()->child(0)->text(QAccessible::Name), QStringLiteral("Reload"));
  EXPECT_TRUE(sawEvent(QAccessible::NameChanged, QStringLiteral("Reload")));
  EXPECT_EQ(seen.size(), 1u) << "nothing else changed";
}

// A row with a context menu offers it as an action (with the keys that open it), and what a
// dialog and an alert are is told as they appear.
TEST_F(SemanticsAccessibilityTest, AMenuIsAnActionAndAlertsAndDialogsAreToldAsTheyAppear) {
  int menus = 0;
  auto page = [&](bool withToast) {
    SemanticsProperties card = button("Home", false, [] {});
    card.onShowMenu = [&menus] { ++menus; };
    std::vector<WidgetRef> rows{node(card)};
    if (withToast) {
      SemanticsProperties toast;
      toast.label = QStringLiteral("Profile added");
      toast.isAlert = true;
      rows.push_back(node(toast));
      SemanticsProperties dialog;
      dialog.label = QStringLiteral("Delete?");
      dialog.isDialog = true;
      rows.push_back(node(dialog));
    }
    return make<Column>(std::move(rows));
  };
  show(page(false));
  QAccessibleActionInterface* actions = top()->child(0)->actionInterface();
  ASSERT_NE(actions, nullptr);
  const QString menu = QAccessibleActionInterface::showMenuAction();
  EXPECT_TRUE(actions->actionNames().contains(menu));
  EXPECT_TRUE(top()->child(0)->state().hasPopup);
  EXPECT_EQ(actions->keyBindingsForAction(menu), (QStringList{QStringLiteral("Shift+F10"), QStringLiteral("Menu")}));
  actions->doAction(menu);
  EXPECT_EQ(menus, 1);

  seen.clear();
  show(page(true));
  EXPECT_EQ(top()->child(2)->role(), QAccessible::Dialog);
  EXPECT_TRUE(top()->child(2)->state().modal);
  EXPECT_TRUE(sawEvent(QAccessible::Alert, QStringLiteral("Profile added")));
  EXPECT_TRUE(sawEvent(QAccessible::DialogStart, QStringLiteral("Delete?")));
  EXPECT_FALSE(sawEvent(QAccessible::Alert, QStringLiteral("Delete?")));
}

// Keyboard focus moving between two Focus regions is told to clients as a focus event on the
// region that took it, and the window's focus child follows; a field inside a focused region
// is the one reported.
TEST_F(SemanticsAccessibilityTest, FocusMovesAreToldOnTheNodeThatTookFocus) {
  FocusNode first, second;
  auto region = [](const char* label, FocusNode& n, WidgetRef inside) {
    SemanticsProperties p;
    p.label = QString::fromUtf8(label);
    auto s = std::make_shared<Semantics>(p, make<Focus>(std::move(inside), &n));
    s->container = true;
    return s;
  };
  SemanticsProperties field;
  field.label = QStringLiteral("Name");
  field.isTextField = true;
  field.isFocused = true;
  show(make<Column>(std::vector<WidgetRef>{region("First", first, make<SizedBox>(100.0, 20.0)),
                                           region("Second", second, node(field))}));
  first.requestFocus();
  tester.pump();
  bridge->frameDone();
  EXPECT_EQ(top()->focusChild(), top()->child(0));
  EXPECT_TRUE(sawEvent(QAccessible::Focus, QStringLiteral("First")));
  EXPECT_TRUE(top()->child(0)->state().focused);

  seen.clear();
  second.requestFocus();
  tester.pump();
  bridge->frameDone();
  EXPECT_FALSE(top()->child(0)->state().focused);
  EXPECT_EQ(top()->focusChild(), top()->child(1)->child(0));
  // The field holds focus inside the second region: the deepest focused node is the one told.
  EXPECT_TRUE(sawEvent(QAccessible::Focus, QStringLiteral("Name")));
  show(make<SizedBox>(1.0, 1.0));  // the lent nodes outlive the places that hold them
}

// A live region is read out again when its text changes: Qt carries no live attribute and drops
// value changes of plain nodes, so the change goes out as the name's, an assertive one with an
// alert; a plain node's value change is told as a value change alone.
TEST_F(SemanticsAccessibilityTest, ALiveRegionsChangeIsToldAsItsNameAndAnAssertiveOneAlerts) {
  using L = SemanticsLiveRegion;
  const struct {
    L live;
    bool nameChanged, alert;
  } cases[] = {{L::off, false, false}, {L::polite, true, false}, {L::assertive, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.live));
    auto cell = [&](const char* value) {
      SemanticsProperties p;
      p.label = QStringLiteral("Google");
      p.value = QString::fromUtf8(value);
      p.liveRegion = c.live;
      return node(p);
    };
    show(make<Column>(std::vector<WidgetRef>{cell("Loading")}));
    ASSERT_NE(top()->child(0), nullptr);  // a client knows the node
    seen.clear();
    show(make<Column>(std::vector<WidgetRef>{cell("120 ms")}));
    bridge->tree();  // a client's next question brings the new tree
    EXPECT_TRUE(sawEvent(QAccessible::ValueChanged, QStringLiteral("Google")));
    EXPECT_EQ(sawEvent(QAccessible::NameChanged, QStringLiteral("Google")), c.nameChanged);
    EXPECT_EQ(sawEvent(QAccessible::Alert, QStringLiteral("Google")), c.alert);
    seen.clear();
    show(make<Column>(std::vector<WidgetRef>{cell("120 ms")}));
    bridge->tree();
    EXPECT_TRUE(seen.empty()) << "nothing changed, nothing told";
    show(make<SizedBox>(1.0, 1.0));
  }
}

// A result that comes in place of what stood there (a spinner turning into a pressable delay) is
// a new node: a live one is read out all the same, an assertive one with an alert; one that is
// not live only appears.
TEST_F(SemanticsAccessibilityTest, ALiveRegionThatTakesAnotherNodesPlaceIsToldAsItAppears) {
  using L = SemanticsLiveRegion;
  const struct {
    L live;
    bool nameChanged, alert;
  } cases[] = {{L::off, false, false}, {L::polite, true, false}, {L::assertive, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.live));
    SemanticsProperties running;
    running.label = QStringLiteral("Delay test");
    running.value = QStringLiteral("running");
    show(make<Column>(std::vector<WidgetRef>{node(running)}));
    ASSERT_NE(top()->child(0), nullptr);
    seen.clear();
    SemanticsProperties result = button("120 ms", false, [] {});
    result.liveRegion = c.live;
    show(make<Column>(std::vector<WidgetRef>{node(result)}));
    bridge->tree();
    EXPECT_TRUE(sawEvent(QAccessible::ObjectCreated, QStringLiteral("120 ms")));
    EXPECT_EQ(sawEvent(QAccessible::NameChanged, QStringLiteral("120 ms")), c.nameChanged);
    EXPECT_EQ(sawEvent(QAccessible::Alert, QStringLiteral("120 ms")), c.alert);
    show(make<SizedBox>(1.0, 1.0));
  }
}

// A slider tells its number, bounds and step; a client that sets a number moves it one step
// that way through the node's own adjustments, and a node without a range offers no number.
TEST_F(SemanticsAccessibilityTest, ASliderTellsItsRangeAndASetNumberStepsTowardsIt) {
  int increased = 0, decreased = 0;
  SemanticsProperties slider;
  slider.label = QStringLiteral("Text scale");
  slider.isSlider = true;
  slider.isFocusable = true;
  slider.value = QStringLiteral("120%");
  slider.range = SemanticsProperties::Range{1.2, 0.8, 2.0, 0.1};
  slider.onIncrease = [&] { ++increased; };
  slider.onDecrease = [&] { ++decreased; };
  show(make<Column>(std::vector<WidgetRef>{node(slider), node(button("Reset", false, [] {}))}));
  QAccessibleInterface* s = top()->child(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->role(), QAccessible::Slider);
  EXPECT_EQ(s->text(QAccessible::Name), QStringLiteral("Text scale"));
  EXPECT_EQ(s->text(QAccessible::Value), QStringLiteral("120%"));
  QAccessibleValueInterface* v = s->valueInterface();
  ASSERT_NE(v, nullptr);
  EXPECT_DOUBLE_EQ(v->currentValue().toDouble(), 1.2);
  EXPECT_DOUBLE_EQ(v->minimumValue().toDouble(), 0.8);
  EXPECT_DOUBLE_EQ(v->maximumValue().toDouble(), 2.0);
  EXPECT_DOUBLE_EQ(v->minimumStepSize().toDouble(), 0.1);
  const struct {
    double to;
    int increased, decreased;
  } sets[] = {{1.9, 1, 0}, {0.8, 1, 1}, {1.2, 1, 1}};
  for (const auto& set : sets) {
    v->setCurrentValue(set.to);
    EXPECT_EQ(increased, set.increased) << set.to;
    EXPECT_EQ(decreased, set.decreased) << set.to;
  }
  EXPECT_EQ(top()->child(1)->valueInterface(), nullptr);
}

TEST(AccessibleRole, FollowsTheNodesFlags) {
  auto with = [](auto set) {
    SemanticsNode n;
    set(n);
    return n;
  };
  const std::pair<SemanticsNode, QAccessible::Role> cases[] = {
      {with([](SemanticsNode& n) { n.isTextField = true; }), QAccessible::EditableText},
      {with([](SemanticsNode& n) { n.isSlider = true; }), QAccessible::Slider},
      {with([](SemanticsNode& n) { n.isButton = true; }), QAccessible::Button},
      {with([](SemanticsNode& n) { n.isButton = true, n.checked = false; }), QAccessible::CheckBox},
      {with([](SemanticsNode& n) { n.isHeader = true; }), QAccessible::Heading},
      {with([](SemanticsNode& n) { n.onTap = [] {}; }), QAccessible::Button},
      {with([](SemanticsNode& n) { n.label = QStringLiteral("a"); }), QAccessible::StaticText},
      {with([](SemanticsNode& n) { n.children.emplace_back(); }), QAccessible::Grouping},
      {with([](SemanticsNode& n) { n.isList = true, n.children.emplace_back(); }), QAccessible::List},
      // A tappable row of a list is read as an item of it, not as one more button.
      {with([](SemanticsNode& n) { n.isListItem = true, n.isButton = true, n.onTap = [] {}; }), QAccessible::ListItem},
      {with([](SemanticsNode& n) { n.isDialog = true, n.children.emplace_back(); }), QAccessible::Dialog},
      {with([](SemanticsNode& n) { n.isAlert = true, n.label = QStringLiteral("a"); }), QAccessible::AlertMessage},
      // A field inside a list item stays a field.
      {with([](SemanticsNode& n) { n.isListItem = true, n.isTextField = true; }), QAccessible::EditableText},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(accessibleRole(cases[i].first), cases[i].second);
  }
}

}  // namespace

// ---------------------------------------------------------------- on the desktop's bus

namespace {

// The probe's page: three destinations and the title of the selected one.
WidgetRef probePage(HostWindow& window, int selected) {
  std::vector<WidgetRef> rows;
  const char* labels[] = {"Dashboard", "Proxies", "Profiles"};
  for (int i = 0; i < 3; ++i)
    rows.push_back(node(button(labels[i], i == selected, [&window, i] { window.setRootWidget(probePage(window, i)); })));
  SemanticsProperties heading;
  heading.label = QString::fromUtf8(labels[selected]);
  heading.isHeader = true;
  rows.push_back(node(heading));
  SemanticsProperties status;
  status.label = QStringLiteral("Ready");
  rows.push_back(std::make_shared<Semantics>(status, make<SizedBox>(100.0, 20.0)));  // merges into the root
  // An icon-only button: no label, only its tooltip.
  rows.push_back(tooltipped(button("", false, [] {}), QStringLiteral("Refresh")));
  return make<Column>(std::move(rows));
}

bool onPath(const char* program) {
  const QByteArray path = qgetenv("PATH");
  for (const QByteArray& dir : path.split(':'))
    if (QFileInfo(QString::fromLocal8Bit(dir + '/' + program)).isExecutable()) return true;
  return false;
}

}  // namespace

// Not a test of its own: the window the bus test below reads, in this program started again
// under that test's X server and D-Bus session. Serves until the test ends it.
TEST(SemanticsProbe, Serve) {
  if (qEnvironmentVariableIsEmpty("OV_SEMANTICS_PROBE")) GTEST_SKIP() << "started by the bus test only";
  HostWindow window;
  window.setTitle(QStringLiteral("Semantics probe"));
  window.resize(400, 300);
  window.setRootWidget(probePage(window, 0));
  window.show();
  QCoreApplication::exec();
}

// A real AT-SPI client (python3-pyatspi, in its own X server, D-Bus session and accessibility
// bus, all ended by their pids) lists the window and its buttons by name and presses one.
TEST(SemanticsOnTheBus, AnAtSpiClientReadsAndPressesTheNodes) {
  for (const char* program : {"Xvfb", "dbus-daemon", "dbus-send"})
    if (!onPath(program)) GTEST_SKIP() << program << " is missing (scripts/install-deps installs it)";
  if (!QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
    GTEST_SKIP() << "at-spi2-core is missing (scripts/install-deps installs it)";
  QProcess client;
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(OV_TEST_SOURCE_DIR "/accessibility_bus.py"), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                QStringLiteral(OV_TEST_BINARY_DIR "/accessibility_bus")});
  ASSERT_TRUE(client.waitForStarted());
  const bool ended = client.waitForFinished(240000);
  const QString output = QString::fromUtf8(client.readAll());
  if (!ended) client.kill();
  ASSERT_TRUE(ended) << output.toStdString();
  if (client.exitCode() == 77) GTEST_SKIP() << output.toStdString();
  EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
}
