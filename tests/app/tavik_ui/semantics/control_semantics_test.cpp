// Kit controls read through the toolkit's semantics tree: the slider's adjustable node, a switch
// in a row, and the popup menu's checkable rows and section headers.
#include "../buttons/button_fixture.h"

#include "app/tavik_ui/controls/slider.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/rows/list_row.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/text.h"

namespace tavik {
namespace {

// The callbacks only record what they are given. The slider is never handed the new value, so it
// stays where it was pumped and each action starts from the same place.
class SliderSemanticsTest : public ControlFixture {
 protected:
  void pumpSlider(double v, std::optional<int> divisions, double min, double max, bool enabled) {
    // A slider without a change callback is a disabled one. The end callback is set in both cases,
    // so it does not decide this.
    auto s = tk::make<Slider>(v, enabled ? std::function<void(double)>([this](double x) { changes.push_back(x); }) : nullptr);
    s->onChangeEnd = [this](double x) { ends.push_back(x); };
    s->divisions = divisions;
    s->min = min;
    s->max = max;
    pump(tk::make<tk::SizedBox>(204, std::nullopt, s));
  }
  std::vector<double> changes, ends;
};

TEST_F(SliderSemanticsTest, TheNodeStepsByIncreaseAndDecrease) {
  // The texts are what the node says for now, one step up and one step down. The step is a tenth
  // of the range without divisions, or one division: from 0.5 with four, 0.25 either way. An empty
  // increased or decreased means that no callback may run.
  struct Case {
    double value;
    std::optional<int> divisions;
    bool enabled;
    const char *now, *up, *down;
    std::optional<double> increased, decreased;
  } cases[] = {
      {0.5, std::nullopt, true, "50%", "60%", "40%", 0.6, 0.4},
      {0.5, 4, true, "50%", "75%", "25%", 0.75, 0.25},
      {1.0, 4, true, "100%", "100%", "75%", std::nullopt, 0.75},  // at the end: nothing to report
      {0.0, std::nullopt, true, "0%", "10%", "0%", 0.1, std::nullopt},
      {0.5, 4, false, "50%", "75%", "25%", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " enabled " << c.enabled);
    pumpSlider(c.value, c.divisions, 0, 1, c.enabled);
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    // The node found points into the tree, which therefore has to stay in scope for as long as the
    // node is used.
    const tk::SemanticsNode* n = tree.find([](const tk::SemanticsNode& x) { return x.isSlider; });
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value, QString::fromLatin1(c.now));
    EXPECT_EQ(n->increasedValue, QString::fromLatin1(c.up));
    EXPECT_EQ(n->decreasedValue, QString::fromLatin1(c.down));
    EXPECT_EQ(n->isEnabled, c.enabled);
    EXPECT_EQ(n->range, (tk::SemanticsProperties::Range{c.value, 0, 1, c.divisions ? 1.0 / *c.divisions : 0.1}));
    EXPECT_EQ(bool(n->onIncrease), c.enabled);
    EXPECT_EQ(bool(n->onDecrease), c.enabled);
    // A disabled slider still tells its neighbouring values, but it has no actions to run.
    if (!c.enabled) continue;
    // Both actions come from the one tree. The records are cleared before each, so the decrease is
    // not judged by what the increase left.
    for (auto [action, expected] : {std::pair{n->onIncrease, c.increased}, std::pair{n->onDecrease, c.decreased}}) {
      changes.clear();
      ends.clear();
      action();
      if (expected) {
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_DOUBLE_EQ(changes[0], *expected);
        // One action is a whole change: it reports the new value once and ends with that same
        // value.
        EXPECT_EQ(ends, changes);
      } else {
        EXPECT_TRUE(changes.empty());
        EXPECT_TRUE(ends.empty());
      }
    }
  }
}

// The value a slider shows in its bubble is the value readers hear, and its name is its own.
TEST_F(SliderSemanticsTest, TheBubblesTextIsTheValueReadersHear) {
  // 1.2 lies a third of the way from 0.8 to 2.0, so a percentage of the range would not read 120%.
  // The text can only come from the label.
  auto s = tk::make<Slider>(1.2, [](double) {});
  s->min = 0.8;
  s->max = 2.0;
  s->divisions = 12;
  s->label = QStringLiteral("120%");
  s->semanticLabel = QStringLiteral("Text scale");
  pump(tk::make<tk::SizedBox>(204, std::nullopt, s));
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  const tk::SemanticsNode* n = tree.find([](const tk::SemanticsNode& x) { return x.isSlider; });
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->label, QStringLiteral("Text scale"));
  EXPECT_EQ(n->value, QStringLiteral("120%"));
  ASSERT_TRUE(n->range.has_value());
  EXPECT_DOUBLE_EQ(n->range->min, 0.8);
  EXPECT_DOUBLE_EQ(n->range->max, 2.0);
  // (2.0 - 0.8) / 12 is 0.1, compared as a double with tolerance, since these decimals have no
  // exact binary form.
  EXPECT_DOUBLE_EQ(n->range->step, 0.1);
}

// A switch at the end of a pressable row is part of the row: the row is the one keyboard stop
// and the one node, named by its title, described by its subtitle and checked as the switch is.
// A switch on its own is a stop and a checkable node of its own.
class SwitchRowSemanticsTest : public ControlFixture {
 protected:
  void pumpSwitch(bool inRow) {
    // The switch takes the value of on at this moment. When on changes, the widget shows it only
    // after another pump.
    auto toggle = tk::make<Switch>(on, [this](bool v) { on = v; }, QStringLiteral("Auto launch"));
    if (!inRow) return pump(toggle);
    auto row = tk::make<ListRow>(tk::make<tk::Text>(QStringLiteral("Auto launch")));
    row->subtitle = tk::make<tk::Text>(QStringLiteral("Starts with the desktop"));
    row->subtitleDescribes = true;
    row->trailing = toggle;
    auto press = tk::make<PressSurface>(row);
    // The row flips the same flag itself, without going through the switch's callback.
    press->onPressed = [this] { on = !on; };
    pump(tk::make<tk::SizedBox>(360, std::nullopt, press));
  }
  // The pointers refer into the given tree, so they are void once it is replaced, and the list has
  // to be gathered again.
  std::vector<const tk::SemanticsNode*> checkable(const tk::SemanticsNode& tree) {
    std::vector<const tk::SemanticsNode*> found;
    std::function<void(const tk::SemanticsNode&)> visit = [&](const tk::SemanticsNode& n) {
      // Tests whether there is a checked state at all, not whether it is true: a switch that is
      // off counts too.
      if (n.checked) found.push_back(&n);
      for (const tk::SemanticsNode& c : n.children) visit(c);
    };
    visit(tree);
    return found;
  }
  // Presses Tab until the focus is back at the first stop or nowhere, six times at most. With one
  // stop the first Tab counts it and the second returns to it, which gives 1. The focus stays
  // where the last Tab put it.
  int stops() {
    int count = 0;
    const tk::FocusNode* first = nullptr;
    for (int i = 0; i < 6; ++i) {
      key(Qt::Key_Tab);
      const tk::FocusNode* now = tk::FocusManager::instance().primaryFocus();
      if (!now || now == first) break;
      if (!first) first = now;
      ++count;
    }
    return count;
  }
  bool on = false;
};

TEST_F(SwitchRowSemanticsTest, InAPressableRowTheRowSpeaksAndTakesTheKeys) {
  for (const bool inRow : {true, false}) {
    SCOPED_TRACE(inRow ? "in a row" : "on its own");
    // Set back for each round, as the round before works on the same flag.
    on = false;
    pumpSwitch(inRow);
    tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    auto nodes = checkable(tree);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->label, QStringLiteral("Auto launch"));
    EXPECT_EQ(nodes[0]->hint, inRow ? QStringLiteral("Starts with the desktop") : QString());
    EXPECT_EQ(nodes[0]->checked, std::optional<bool>(false));
    EXPECT_TRUE(nodes[0]->isFocusable);
    EXPECT_EQ(stops(), 1);
    // Goes to the node that stops() left focused, so the count has to come before this key.
    key(Qt::Key_Space);
    EXPECT_TRUE(on);
    // Pumped again so that the widgets take the new value, and the tree is then rebuilt from them.
    pumpSwitch(inRow);
    tree = tk::buildSemanticsTree(tester.view().renderView());
    nodes = checkable(tree);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->checked, std::optional<bool>(true));
    nodes[0]->onTap();
    EXPECT_FALSE(on) << "the node's tap flips it back";
    // Drops the focus, so that the next round counts its stops from a fresh start.
    tk::FocusManager::instance().primaryFocus()->unfocus();
  }
}

// A page with a menu anchor at its top left; the menu opens by a click on the anchor.
class MenuSemanticsTest : public ControlFixture {
 protected:
  // Mounts its own tree with a Navigator in place of the fixture's pump, so the anchor sits on a
  // page in a route. The items are copied into the builder and do not change when the menu's rows
  // are tapped.
  void show(std::vector<PopupMenuItem> items) {
    auto trigger = [](std::function<void()> open) -> tk::WidgetRef {
      auto region = tk::make<PressRegion>(tk::make<tk::SizedBox>(80.0, 32.0));
      region->onPressed = [open] { open(); };
      return region;
    };
    auto anchor = tk::make<PopupAnchor>(trigger, [items](tk::BuildContext&) -> tk::WidgetRef { return tk::make<PopupMenu>(items); },
                                        PopupPlacement::overAnchorEnd, anchorKey);
    auto page = std::make_shared<tk::PageRoute>([anchor](tk::BuildContext&) -> tk::WidgetRef {
      return tk::make<tk::Align>(tk::Alignment::topLeft(), anchor);
    });
    tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page})));
  }
  QPointF trigger() {
    tk::RenderBox* b = tester.renderBoxOf(anchorKey);
    return b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
  }
  // Finds the text by its exact label among the built widgets, so the menu has to be open. The
  // point is the centre of the text, which lies inside its row.
  QPointF row(const QString& label) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == label;
    });
    EXPECT_TRUE(e) << label.toStdString();
    auto* b = dynamic_cast<tk::RenderBox*>(e->renderObject());
    return b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
  }
  PopupMenuItem item(const char* label) {
    PopupMenuItem i;
    i.label = QString::fromUtf8(label);
    // Keeps the pointer, not a copy of the characters, so the label must outlive the item, as a
    // string literal does.
    i.onTap = [this, label] { picked.push_back(label); };
    return i;
  }
  tk::KeyRef anchorKey = tk::valueKey("anchor");
  std::vector<std::string> picked;
};

TEST_F(MenuSemanticsTest, RowsTellTheirCheckStateAndSectionTitlesAreHeaders) {
  PopupMenuItem wrap = item("Wrap");
  // A state of false makes the row checkable but unchecked. "Plain" sets none, and its node must
  // tell none.
  wrap.checked = false;
  wrap.toggles = true;
  PopupMenuItem sorted = item("Sorted");
  sorted.checked = true;
  // The section is set on the item it stands above, yet its title becomes a node of its own:
  // "View" is the header and "Sorted" is not.
  sorted.section = PopupMenuSection{QStringLiteral("View")};
  show({wrap, sorted, item("Plain")});
  tk::PointerTester mouse(tester);
  mouse.tap(trigger());
  tester.pumpAndSettle();
  // Builds the tree anew on each call and returns a copy of the node, as the tree ends with the
  // lambda. A missing label would give an empty node without a checked state, just like "Plain",
  // so the EXPECT_NE tells them apart.
  auto node = [this](const char* label) {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* n = tree.findByLabel(QString::fromUtf8(label));
    EXPECT_NE(n, nullptr) << label;
    return n ? *n : tk::SemanticsNode{};
  };
  EXPECT_EQ(node("Wrap").checked, std::optional<bool>(false));
  EXPECT_TRUE(node("Wrap").isButton);
  EXPECT_EQ(node("Sorted").checked, std::optional<bool>(true));
  EXPECT_EQ(node("Plain").checked, std::nullopt);
  EXPECT_TRUE(node("View").isHeader);
  EXPECT_FALSE(node("Sorted").isHeader);
  mouse.tap(row("Wrap"));
  tester.pumpAndSettle();
  // The item handed to the menu still says false, so the new state is the menu's own. That the row
  // is found at all shows that the tap left the menu open.
  EXPECT_EQ(node("Wrap").checked, std::optional<bool>(true));
}

}  // namespace
}  // namespace tavik
