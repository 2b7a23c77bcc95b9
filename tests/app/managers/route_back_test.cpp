// Every page the program pushes has its ways back: the bar's back button, Escape, Alt+Left and
// the mouse's back button, in the wide layout (a fading page, or a side sheet closed from its bar) and
// the narrow one (a card).
#include "app/common/ui/route_back.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/features/app_shell/ui/app_shell.h"
#include "app/features/home/ui/home_page.h"
#include "app/features/hotkey/ui/hotkey_view.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "tests/app/managers/navigation_fixture.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/key_tester.h"
#include "toolkit/widgets/pointer_tester.h"

namespace ov::testing {
namespace {

namespace K = tk::PhysicalKey;
constexpr quint32 kArrowLeft = 0x70050;

TEST(RouteBackKeys, EscapeAloneAltLeftAndTheMouseBackButtonMeanBack) {
  using T = tk::KeyEvent::Type;
  struct Case {
    T type;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool back;
  };
  const Case cases[] = {
      {T::down, Qt::Key_Escape, Qt::NoModifier, true},
      {T::repeat, Qt::Key_Escape, Qt::NoModifier, true},
      {T::up, Qt::Key_Escape, Qt::NoModifier, false},
      {T::down, Qt::Key_Escape, Qt::ControlModifier, false},
      {T::down, Qt::Key_Escape, Qt::KeypadModifier, true},
      {T::down, Qt::Key_Left, Qt::AltModifier, true},
      {T::down, Qt::Key_Left, Qt::NoModifier, false},
      {T::down, Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, false},
      {T::down, Qt::Key_Backspace, Qt::NoModifier, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isBackKey({c.type, c.key, c.modifiers, {}}), c.back) << c.key << " " << int(c.modifiers);
  tk::PointerEvent press;
  press.type = tk::PointerEventType::down;
  press.buttons = Qt::BackButton;
  EXPECT_TRUE(isBackPress(press));
  press.buttons = tk::kPrimaryButton;
  EXPECT_FALSE(isBackPress(press));
  press.type = tk::PointerEventType::up;
  press.buttons = Qt::BackButton;
  EXPECT_FALSE(isBackPress(press));
}

// The whole program's shell: the home bar, the manager layers and the root navigator.
class RouteBackTest : public NavigationFixture {
 protected:
  RouteBackTest() : NavigationFixture(shellNavigationPages()) {
    ports->handleClose = [this] { calls.append(QStringLiteral("handleClose")); };
  }
  void mount(double width) {
    setViewSize(QSizeF(width, 700));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(tk::make<Application>(),
                                                     [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  tk::Element* barButton(const Glyph& glyph) {
    return tester.find([&](tk::Element& e) {
      const auto* b = dynamic_cast<const tavik::AppBarActionButton*>(&e.widget());
      return b && b->data.glyph == glyph;
    });
  }
  QPointF centreOf(tk::Element* e) {
    auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
    return box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2));
  }
  bool hotKeyPageShown() { return tester.findWidget<HotKeyView>() != nullptr; }
};

TEST_F(RouteBackTest, TheHotKeyPageFromTheToolsRowGoesBackEveryWay) {
  enum class Way { barButton, escape, altLeft, mouseBack };
  const std::pair<Way, const char*> ways[] = {
      {Way::barButton, "the bar's back button"}, {Way::escape, "Escape"}, {Way::altLeft, "Alt+Left"}, {Way::mouseBack, "the mouse's back button"}};
  const QString row = QStringLiteral("Hotkey management");
  for (const double width : {1000.0, 400.0}) {
    for (const auto& [way, name] : ways) {
      SCOPED_TRACE(std::to_string(int(width)) + " wide, " + name);
      mount(width);
      _HomeShell::_handleToPage(PageLabel::tools);
      tester.pumpAndSettle();
      // The home page has nothing to go back to: no back button, and the keys leave it be.
      EXPECT_EQ(barButton(backGlyph()), nullptr);
      tk::PointerTester mouse(tester);
      SemanticsProbe probe(tester, mouse);
      clock.advance(std::chrono::seconds(1));
      ASSERT_TRUE(probe.tap(row)) << probe.describe();
      tester.pumpAndSettle();
      ASSERT_TRUE(hotKeyPageShown());
      // The wide layout opens it as the first page of a side sheet: its bar's way back closes the sheet.
      tk::Element* back = barButton(width > 600 ? crossGlyph() : backGlyph());
      ASSERT_NE(back, nullptr) << "the pushed page's bar has its way back";
      tk::KeyTester keys(tester);
      switch (way) {
        case Way::barButton: mouse.tap(centreOf(back)); break;
        case Way::escape: keys.chord({K::escape}); break;
        case Way::altLeft: keys.chord({K::altLeft, kArrowLeft}); break;
        case Way::mouseBack: mouse.tap(QPointF(width / 2, 400), Qt::BackButton); break;
      }
      tester.pumpAndSettle();
      EXPECT_FALSE(hotKeyPageShown());
      EXPECT_TRUE(probe.shows(row)) << "the tools page is back";
      // Once home, the same way again stays home: the program neither closes nor hides.
      switch (way) {
        case Way::barButton: break;
        case Way::escape: keys.chord({K::escape}); break;
        case Way::altLeft: keys.chord({K::altLeft, kArrowLeft}); break;
        case Way::mouseBack: mouse.tap(QPointF(width / 2, 400), Qt::BackButton); break;
      }
      tester.pumpAndSettle();
      EXPECT_TRUE(probe.shows(row));
      EXPECT_EQ(count("handleClose"), 0);
      tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
      tester.pumpAndSettle();
    }
  }
}

}  // namespace
}  // namespace ov::testing
