/*
 * Tests the binding list functions on plain values, then the hot key view and its recorder dialog
 * inside a complete app. The view tests put bindings into the container, mount, open a row by
 * tapping it and send physical keys or taps. They read the outcome from the widget tree, the
 * recorder's draft and the providers for bindings, recording and failures. No HotKeyManager is
 * mounted, so nothing is registered and the providers are the only link to the rest of the app.
 */
#include "app/features/hotkey/ui/hotkey_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/hotkey/hotkey_bindings.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/manager_fixture.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/key_tester.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"

namespace ov::testing {
namespace {

namespace K = tk::PhysicalKey;
using M = KeyboardModifier;

HotKeyAction bound(HotAction action, qint64 key, OrderedSet<KeyboardModifier> modifiers) { return {action, key, std::move(modifiers)}; }
// An action without a key is how a removal is asked for: withBinding drops the action's entry
// instead of storing this value.
HotKeyAction cleared(HotAction action) { return {action, std::nullopt, {}}; }

TEST(HotKeyBindings, SavingReplacesInPlaceMovesACombinationAndRemoves) {
  const HotKeyAction start = bound(HotAction::start, 0x70004, {M::shift, M::control});
  const HotKeyAction view = bound(HotAction::view, 0x70005, {M::alt});
  const HotKeyAction exit = bound(HotAction::exit, 0x70006, {M::meta});
  const HotKeyAction viewOnStartsKeys = bound(HotAction::view, 0x70004, {M::control, M::shift});
  // `saved` is applied to `before` by withBinding, and the whole list must equal `after`, order
  // included.
  struct Case {
    const char* name;
    QList<HotKeyAction> before;
    HotKeyAction saved;
    QList<HotKeyAction> after;
  };
  // Two rules combine here: an action keeps its index if it was bound, else it goes last, and any
  // other action holding the same combination loses its entry. Saving view on start's keys turns
  // {start, view, exit} into {view, exit}, because start drops out and view stays ahead of exit.
  // With {exit, start} view has no entry yet, so start drops out and view is appended: {exit,
  // view}.
  const Case cases[] = {
      {"replaced where it stood", {start, view, exit}, bound(HotAction::view, 0x70007, {M::alt}),
       {start, bound(HotAction::view, 0x70007, {M::alt}), exit}},
      {"a new action goes last", {start, exit}, view, {start, exit, view}},
      // The same keys in another order are the same combination: it moves, the list keeps order.
      {"the combination moves", {start, view, exit}, viewOnStartsKeys, {viewOnStartsKeys, exit}},
      {"moved to a new action", {exit, start}, viewOnStartsKeys, {exit, viewOnStartsKeys}},
      {"removing drops the entry", {start, view, exit}, cleared(HotAction::view), {start, exit}},
      {"removing an unbound action changes nothing", {start, exit}, cleared(HotAction::view), {start, exit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withBinding(c.before, c.saved), c.after);
  }
  EXPECT_EQ(conflictOf({start, view}, viewOnStartsKeys), std::optional<HotKeyAction>(start));
  EXPECT_EQ(conflictOf({start, view}, bound(HotAction::start, 0x70004, {M::control, M::shift})), std::nullopt)
      << "an action never conflicts with itself";
  // Both values have an empty key and no modifiers, so comparing field by field would call them
  // equal. Without this rule two unbound actions would count as a conflict.
  EXPECT_FALSE(sameCombination(cleared(HotAction::view), cleared(HotAction::start))) << "no key, no combination";
}

class HotKeyViewTest : public ManagerFixture {
 protected:
  HotKeyViewTest() {
    // Both providers keep a listener for the whole test, so reads and writes made through the
    // container also find them listened to before the view mounts and after the dialog closes.
    held.push_back(container().listen(hotKeyRecordingProvider, [](const auto&, const auto&) {}));
    held.push_back(container().listen(hotKeyFailuresProvider, [](const auto&, const auto&) {}));
    tk::MediaQueryData media = tester.mediaData();
    media.size = QSizeF(800, 1400);
    // Replaces the fixture's 400 by 300 window. The height test reads this size back, so its
    // limits depend on the 1400 set here.
    tester.setMediaData(media);
  }
  // The order matters: the tree goes first, settling lets its remaining work finish, and the
  // subscriptions are released last. All of it happens before the base destructor removes the
  // container they belong to.
  ~HotKeyViewTest() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpAndSettle();
    held.clear();
  }

  // Bindings are stored before the first build, so the rows show them at once. The system locale
  // is fixed to English because the tests look widgets up by their English text.
  void mount(QList<HotKeyAction> bindings) {
    container().notifier(hotKeyActionsProvider).setValue(std::move(bindings));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create());
    app->home = tk::make<HotKeyView>();
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  QList<HotKeyAction> bindings() { return container().read(hotKeyActionsProvider); }
  bool recording() { return container().read(hotKeyRecordingProvider); }

  // Gives the middle of the element's box in window coordinates, which is what the pointer
  // expects. The element must be laid out and render as a box.
  QPointF centreOf(tk::Element* e) {
    auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
    return box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2));
  }
  void tapAt(QPointF at) {
    tk::PointerTester pointer(tester);
    pointer.tap(at);
    tester.pumpAndSettle();
  }
  // Rows carry the action's enum name as their key, so a row is found whatever its label says.
  void openRow(HotAction action) { tapAt(centreOf(tester.findByKey(tk::valueKey(enumName(action))))); }
  HotKeyRecorderState* recorder() { return tester.findState<HotKeyRecorderState>(); }
  // Matches the complete string of a Text widget, not a part of it, and tells only that the widget
  // is in the tree, not that it is visible.
  bool shows(const QString& text) {
    return tester.find([&](tk::Element& e) {
      const auto* t = dynamic_cast<const tk::Text*>(&e.widget());
      return t && t->data == text;
    }) != nullptr;
  }
  // The recorder's button labelled `text`: its element, or null.
  tk::Element* button(const QString& text) {
    for (tk::Element* e : tester.findAll([](tk::Element& e) { return dynamic_cast<const tavik::_LabelButton*>(&e.widget()) != nullptr; })) {
      const auto* t = dynamic_cast<const tk::Text*>(static_cast<const tavik::_LabelButton&>(e->widget()).child.get());
      if (t && t->data == text) return e;
    }
    return nullptr;
  }
  // A button counts as enabled when it has a press callback. The label must exist, since the
  // element is used without a check; tests for a missing button call button() instead.
  bool enabled(const QString& text) { return bool(static_cast<const tavik::_LabelButton&>(button(text)->widget()).onPressed); }

  std::vector<ProviderSubscription> held;
};

TEST_F(HotKeyViewTest, TheRecorderStartsEmptyTurnsHotKeysOffAndCloses) {
  mount({bound(HotAction::view, 0x70004, {M::control})});
  EXPECT_TRUE(shows("Ctrl"));
  // Only view is bound, so this text comes from the rows of the other actions.
  EXPECT_TRUE(shows("Not set"));
  openRow(HotAction::view);
  ASSERT_NE(recorder(), nullptr);
  EXPECT_TRUE(recording());
  EXPECT_TRUE(shows("Press a key combination")) << "the current combination is not shown";
  EXPECT_FALSE(enabled("Save"));
  EXPECT_NE(button("Remove"), nullptr);

  tk::KeyTester keys(tester);
  // Every key is the recorder's: none reaches the app's other shortcuts.
  EXPECT_EQ(keys.down(K::controlLeft), tk::KeyEventResult::handled);
  keys.up(K::controlLeft);
  keys.chord({K::escape});
  tester.pumpAndSettle();
  EXPECT_EQ(recorder(), nullptr) << "Escape alone closes";
  EXPECT_FALSE(recording());
  EXPECT_EQ(bindings(), QList<HotKeyAction>{bound(HotAction::view, 0x70004, {M::control})}) << "nothing saved";

  openRow(HotAction::start);
  EXPECT_EQ(button("Remove"), nullptr) << "an unbound action has nothing to remove";
  // The same key that closed the dialog above is now an ordinary key, because a modifier is held
  // with it.
  keys.chord({K::controlLeft, K::escape});
  ASSERT_NE(recorder(), nullptr) << "Escape with a modifier is recorded";
  // The draft stores the plain modifier: the left Control key pressed above becomes M::control.
  EXPECT_EQ(recorder()->draft(), bound(HotAction::start, K::escape, {M::control}));
}

// In a window 1400 high the recorder is as tall as its content, centred, not the window's
// height with its content at the top.
TEST_F(HotKeyViewTest, TheRecorderTakesTheHeightOfItsContent) {
  mount({});
  openRow(HotAction::view);
  ASSERT_NE(recorder(), nullptr);
  // The alert's own surface: the outermost one inside the alert.
  tk::Element* surface = tester.find([](tk::Element& e) {
    if (!dynamic_cast<const tavik::Surface*>(&e.widget())) return false;
    bool inAlert = false;
    e.visitAncestorElements([&](tk::Element& a) {
      inAlert = dynamic_cast<const tavik::AlertDialog*>(&a.widget()) != nullptr;
      // Returning false ends the walk at the alert. Going on would let the next ancestor overwrite
      // `inAlert` with false.
      return !inAlert;
    });
    return inAlert;
  });
  ASSERT_NE(surface, nullptr);
  auto* box = dynamic_cast<tk::RenderBox*>(surface->findRenderObject());
  ASSERT_NE(box, nullptr);
  const QRectF shown(box->localToGlobal({}), box->size());
  const double window = tester.mediaData().size.height();
  // A dialog stretched to the window would measure close to 1400, so the limit of 400 tells the
  // two layouts apart with room to spare.
  EXPECT_LT(shown.height(), 400) << "title, capture box, actions";
  // The centre must lie at 1400 / 2 = 700, give or take one pixel.
  EXPECT_NEAR(shown.center().y(), window / 2, 1);
  // Its last row, the buttons, ends at the surface's foot less its padding.
  auto* save = dynamic_cast<tk::RenderBox*>(button("Save")->findRenderObject());
  const double saveBottom = save->localToGlobal(QPointF(0, save->size().height())).y();
  EXPECT_LT(shown.bottom() - saveBottom, 40);
}

TEST_F(HotKeyViewTest, ModifiersShowWhileHeldAndACombinationStaysOnceAKeyIsPressed) {
  mount({});
  openRow(HotAction::view);
  tk::KeyTester keys(tester);
  keys.down(K::shiftLeft);
  EXPECT_TRUE(shows("Shift"));
  // The ellipsis stands for the key still to come. Releasing the modifier without pressing one
  // brings the prompt back.
  EXPECT_TRUE(shows(QStringLiteral("…")));
  keys.up(K::shiftLeft);
  EXPECT_TRUE(shows("Press a key combination"));

  // The right Shift gives the same M::shift as the left one would. The draft is read only after
  // both keys are up, which shows that a release does not clear a finished combination.
  keys.down(K::shiftRight);
  keys.down(K::keyA);
  keys.up(K::keyA);
  keys.up(K::shiftRight);
  EXPECT_EQ(recorder()->draft(), bound(HotAction::view, K::keyA, {M::shift}));
  EXPECT_TRUE(enabled("Save"));

  // Caps Lock or no modifier at all cannot be saved; the line says what is needed.
  struct Case {
    std::vector<quint32> chord;
  };
  // F5 is reached as f1 + 4 because the function key codes are consecutive. It is pressed alone
  // first and then with Caps Lock, which the recorder does not accept as a sufficient modifier.
  for (const Case& c : {Case{{K::f1 + 4}}, Case{{K::capsLock, K::f1 + 4}}}) {
    for (quint32 k : c.chord) keys.down(k);
    // Keys are released in reverse, so a modifier goes down first and comes up last, as on a real
    // keyboard.
    for (auto it = c.chord.rbegin(); it != c.chord.rend(); ++it) keys.up(*it);
    tester.pumpAndSettle();
    // Checked with all keys released: the unusable combination stays on show with its message
    // instead of vanishing.
    EXPECT_TRUE(recorder()->invalid());
    EXPECT_FALSE(enabled("Save"));
    EXPECT_TRUE(shows("Include at least one of Ctrl, Alt, Shift, Win"));
  }
}

TEST_F(HotKeyViewTest, SavingATakenCombinationWarnsThenMovesItAndRemovingClearsIt) {
  const HotKeyAction start = bound(HotAction::start, 0x70004, {M::shift, M::control});
  const HotKeyAction view = bound(HotAction::view, 0x70010, {M::alt});
  mount({view, start});
  openRow(HotAction::view);
  tk::KeyTester keys(tester);
  // keyA is the code 0x70004 that start uses. The modifiers are pressed as Control, Shift while
  // start lists Shift, Control, so the warning also proves that their order does not count.
  keys.chord({K::controlLeft, K::shiftLeft, K::keyA});
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(QStringLiteral("Already used by “Start/Stop”. Saving moves it here.")));
  tapAt(centreOf(button("Save")));
  EXPECT_EQ(recorder(), nullptr);
  // Before saving the list was {view, start}. The entry of start is dropped and view is rewritten
  // at index 0, leaving one element.
  EXPECT_EQ(bindings(), QList<HotKeyAction>{bound(HotAction::view, 0x70004, {M::control, M::shift})})
      << "view keeps its place; start is left not set";
  EXPECT_FALSE(recording());

  // The row's own remove button clears at once, without the dialog.
  tk::Element* remove = tester.find([](tk::Element& e) {
    const auto* b = dynamic_cast<const tavik::IconButton*>(&e.widget());
    return b != nullptr;
  });
  ASSERT_NE(remove, nullptr);
  tapAt(centreOf(remove));
  EXPECT_TRUE(bindings().isEmpty());
}

TEST_F(HotKeyViewTest, ARefusedCombinationIsMarkedUntilTheFailureGoes) {
  mount({bound(HotAction::tun, 0x70004, {M::alt})});
  const QString refused = QStringLiteral("Not registered, it may be taken by another app");
  EXPECT_FALSE(shows(refused));
  // Written straight into the provider, as the manager would after a refused registration. The row
  // shows its own fixed wording, not the stored "taken".
  container().notifier(hotKeyFailuresProvider).setValue(OrderedMap<HotAction, QString>{{HotAction::tun, QStringLiteral("taken")}});
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(refused));
  EXPECT_NE(tester.find([](tk::Element& e) {
              // Besides the message, at least one key cap must carry the error mark.
              const auto* cap = dynamic_cast<const KeyCap*>(&e.widget());
              return cap && cap->error;
            }),
            nullptr);
  container().notifier(hotKeyFailuresProvider).setValue({});
  tester.pumpAndSettle();
  EXPECT_FALSE(shows(refused));
}

}  // namespace
}  // namespace ov::testing
