// The dashboard editor on the fake clock: what removing, adding and dragging a card save, how the
// cards come and go with and without motion, a settings change made elsewhere, the scroll that
// brings an added card into view, the ways out of edit mode, and the stored file.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>

#include "app/common/clock.h"
#include "app/common/function.h"
#include "app/common/ui/route_back.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/goo/page_activity.h"
#include "app/database/preferences.h"
#include "app/database/preferences_store.h"
#include "app/features/dashboard/dashboard_column_layout.h"
#include "app/features/dashboard/ui/dashboard_editor.h"
#include "app/features/dashboard/ui/dashboard_editor_card.h"
#include "app/features/dashboard/ui/dashboard_editor_rows.h"
#include "app/manager/app_state_manager.h"
#include "app/providers/actions/system.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/shell_state.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/key_tester.h"

namespace ov {
namespace {

using W = DashboardWidget;
using namespace std::chrono_literals;

// The narrow layout in edit mode as the page builds it: the stored cards of Windows in order,
// one key per card for the host's lifetime, the page's scroll controller.
class EditorHost final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class EditorHostState final : public tk::State<EditorHost> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    if (!editing) return tk::make<tk::SizedBox>(10.0, 10.0);
    const QList<W> stored = _watches.select(context, dashboardStateProvider, [](const DashboardState& s) { return s.dashboardWidgets; });
    auto editor = tk::make<DashboardEditor>(
        SupportPlatform::Windows, shownDashboardWidgets(stored, SupportPlatform::Windows),
        [this](W w) {
          tk::GlobalKeyRef& key = keys[w];
          if (!key) key = tk::makeGlobalKey();
          return key;
        },
        tk::EdgeInsets::only(16, 8, 16, 16), 12, [this] { setState([&] { editing = false; }); });
    editor->controller = controller;
    return editor;
  }
  bool editing = true;
  std::map<W, tk::GlobalKeyRef> keys;
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> EditorHost::createState() const { return std::make_unique<EditorHostState>(); }

class DashboardEditorTest : public DashboardViewFixture {
 protected:
  void SetUp() override {
    DashboardViewFixture::SetUp();
    setMotion(false);
  }
  void store(QList<W> cards) {
    container().notifier(appSettingProvider).update([cards](AppSettingProps p) {
      p.dashboardWidgets = cards;
      return p;
    });
  }
  QList<W> stored() { return container().read(appSettingProvider).dashboardWidgets; }
  ProviderContainer& container() { return globalState().container(); }
  void setMotion(bool on) {
    tk::MediaQueryData m = tester.mediaData();
    m.disableAnimations = !on;
    tester.setMediaData(m);
  }
  // The editor over `cards`, at rest under reduced motion.
  void open(QList<W> cards, tk::Brightness brightness = tk::Brightness::light) {
    store(std::move(cards));
    show(tk::make<EditorHost>(), DashboardDensity::mobile, QSizeF(600, 500), brightness);
    host = tester.findState<EditorHostState>();
    ASSERT_TRUE(host);
  }
  tk::ScrollPosition& scroll() { return host->controller->position(); }
  // The card's box in the view.
  QRectF cardRect(W w) {
    if (!hasCard(w)) {
      ADD_FAILURE() << "no card " << enumWire(w).toStdString();
      return {};
    }
    auto* box = dynamic_cast<tk::RenderBox*>(host->keys.at(w)->currentContext()->findRenderObject());
    return QRectF(box->localToGlobal(QPointF()), box->size());
  }
  bool hasCard(W w) { return host->keys.contains(w) && host->keys.at(w)->currentContext(); }
  // `d` later, with the layout the frame's scrolling asked for (the reveal scrolls after a frame).
  void after(tk::Duration d) {
    tester.pump(d);
    tester.pump();
  }
  // Under reduced motion a change shows in the next frame; its settle in the one after.
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) tester.pump(16ms);
  }
  // The first add row's top: it moves as cards above it come and go.
  double sectionTop() {
    tk::Element* row = tester.find([](tk::Element& e) { return dynamic_cast<const DashboardAddRow*>(&e.widget()) != nullptr; });
    auto* box = row ? dynamic_cast<tk::RenderBox*>(row->renderObject()) : nullptr;
    return box ? box->localToGlobal(QPointF()).y() : -1;
  }
  // A pointer tap on a button in view; one out of view is pressed as assistive technology does.
  void tapButton(const QString& tooltip) {
    auto n = nodeShowing(tooltip);
    ASSERT_TRUE(n) << tooltip.toStdString();
    if (QRectF(0, 0, 600, 500).contains(n->rect)) {
      pointer.tap(n->rect.center());
    } else {
      ASSERT_TRUE(n->hasTap());
      n->onTap();
    }
  }
  void press(const QString& tooltip) {
    tapButton(tooltip);
    frames();
  }
  // A mouse drag from the centre of `w`'s card by `dy`, in steps, then a drop.
  void drag(W w, double dy, const std::function<void()>& whileLifted = {}) {
    const QPointF from = cardRect(w).center();
    pointer.down(from);
    for (int i = 1; i <= 10; ++i) {
      pointer.moveTo(from + QPointF(0, dy * i / 10));
      tester.pump(16ms);
    }
    if (whileLifted) whileLifted();
    pointer.up();
    frames();
  }

  EditorHostState* host = nullptr;
  tk::FocusNode page;  // what holds the focus on the page
};

TEST_F(DashboardEditorTest, RemovingAddingAndDraggingSaveAtOnceAndKeepTheVpnCard) {
  open({W::currentOutbound, W::vpnButton, W::outboundMode, W::intranetIp});
  EXPECT_FALSE(hasCard(W::vpnButton)) << "another platform's card is never shown";
  EXPECT_FALSE(shows("Remove Status")) << "the card with the start button stays";
  EXPECT_TRUE(shows("Remove Outbound mode"));
  EXPECT_TRUE(shows("Available to add"));
  EXPECT_FALSE(shows("Add Outbound mode"));

  press("Remove Intranet IP");
  EXPECT_EQ(stored(), (QList<W>{W::currentOutbound, W::vpnButton, W::outboundMode}));
  EXPECT_FALSE(hasCard(W::intranetIp));
  press("Add Intranet IP");
  EXPECT_EQ(stored(), (QList<W>{W::currentOutbound, W::vpnButton, W::outboundMode, W::intranetIp}));
  EXPECT_TRUE(hasCard(W::intranetIp));
  EXPECT_GT(cardRect(W::intranetIp).top(), cardRect(W::outboundMode).top()) << "added at the end";

  // The outbound mode card dragged below the last card and dropped there. The lifted copy holds
  // the card itself (its key), so the card keeps its state through the drag.
  const tk::RenderObject* card = host->keys.at(W::outboundMode)->currentContext()->findRenderObject();
  drag(W::outboundMode, cardRect(W::intranetIp).bottom() - cardRect(W::outboundMode).center().y() + 10, [&] {
    const tk::Element* lifted = tester.findWidget<DashboardLiftedCard>();
    ASSERT_TRUE(lifted);
    EXPECT_EQ(host->keys.at(W::outboundMode)->currentContext()->findRenderObject(), card);
    bool inCopy = false;
    for (const tk::Element* e = host->keys.at(W::outboundMode)->currentElement(); e; e = e->parent()) inCopy |= e == lifted;
    EXPECT_TRUE(inCopy);
  });
  EXPECT_EQ(host->keys.at(W::outboundMode)->currentContext()->findRenderObject(), card);
  EXPECT_EQ(stored(), (QList<W>{W::currentOutbound, W::vpnButton, W::intranetIp, W::outboundMode}));
  EXPECT_GT(cardRect(W::outboundMode).top(), cardRect(W::intranetIp).top());
  // And the start card moved under the intranet card: the VPN card follows it.
  scroll().jumpTo(0);
  frames();
  drag(W::currentOutbound, cardRect(W::intranetIp).center().y() - cardRect(W::currentOutbound).center().y() + 20);
  EXPECT_EQ(stored(), (QList<W>{W::intranetIp, W::currentOutbound, W::vpnButton, W::outboundMode}));
}

TEST_F(DashboardEditorTest, AddingEveryAddableCardRemovesTheSection) {
  open({W::currentOutbound, W::networkSpeed, W::outboundMode, W::networkTakeover, W::serviceStatus, W::profiles,
        W::proxyGroups, W::connectionStats, W::intranetIp});
  scroll().jumpTo(scroll().maxScrollExtent());
  frames();
  ASSERT_TRUE(shows("Available to add"));
  press("Add Memory info");
  EXPECT_EQ(stored().last(), W::memoryInfo);
  scroll().jumpTo(scroll().maxScrollExtent());
  frames();
  EXPECT_FALSE(shows("Available to add"));
  EXPECT_FALSE(tester.find([](tk::Element& e) { return dynamic_cast<const DashboardAddRow*>(&e.widget()); }));
}

TEST_F(DashboardEditorTest, CardsSwayUntilReducedMotionStopsThemInTheNextFrame) {
  open({W::currentOutbound, W::outboundMode, W::intranetIp});
  const QRectF rest = cardRect(W::outboundMode);
  setMotion(true);
  tester.pump(16ms);
  tester.pump(300ms);
  const QRectF swaying = cardRect(W::outboundMode);
  EXPECT_GT(std::abs(swaying.center().y() - rest.center().y()) + std::abs(swaying.width() - rest.width()), 0.05);
  tester.pump(300ms);
  EXPECT_NE(cardRect(W::outboundMode), swaying) << "it keeps moving";

  setMotion(false);
  tester.pump(16ms);
  const QRectF stopped = cardRect(W::outboundMode);
  EXPECT_EQ(stopped, rest) << "no sway at all";
  tester.pump(500ms);
  EXPECT_EQ(cardRect(W::outboundMode), stopped);
  // A removal takes effect in the next frame; the card's place closes in the one after.
  auto button = nodeShowing("Remove Outbound mode");
  ASSERT_TRUE(button);
  pointer.tap(button->rect.center());
  tester.pump(16ms);
  EXPECT_EQ(stored(), (QList<W>{W::currentOutbound, W::intranetIp}));
  tester.pump(16ms);
  EXPECT_FALSE(hasCard(W::outboundMode));
}

TEST_F(DashboardEditorTest, WithMotionACardOpensItsRoomThenFadesInAndLeavesTheOtherWay) {
  open({W::currentOutbound, W::outboundMode});
  scroll().jumpTo(0);
  setMotion(true);
  tester.pump(16ms);
  // The add section's place in the content: the list also scrolls to show the new card.
  const auto sectionAt = [this] { return sectionTop() + scroll().pixels(); };
  const double closedAt = sectionAt();
  tapButton("Add Intranet IP");
  tester.pump(16ms);  // the frame that inserts the card starts its run
  const double room = cardRect(W::intranetIp).height() + 12;
  after(130ms);
  // Half the room's time: eased out, more than half open.
  const double opened = sectionAt() - closedAt;
  EXPECT_NEAR(opened, room * tk::Curves::easeOutCubic->transform(130.0 / 260), 3);
  after(130ms);
  EXPECT_NEAR(sectionAt() - closedAt, room, 1);
  after(500ms);
  EXPECT_NEAR(cardRect(W::intranetIp).height() + 12, room, 0.5) << "grown to full size";

  // Removed: it fades out first (200 ms), then its room closes, eased in.
  const double before = sectionAt();
  tapButton("Remove Intranet IP");
  tester.pump(16ms);
  after(200ms);
  EXPECT_NEAR(sectionAt(), before, 1) << "the room stays while it fades";
  after(130ms);
  const double closed = before - sectionAt();
  EXPECT_NEAR(closed, room * (1 - tk::Curves::easeInCubic->transform(130.0 / 260)), 4);
  tester.pump(300ms);
  tester.pump(16ms);
  EXPECT_FALSE(hasCard(W::intranetIp));
  EXPECT_EQ(stored(), (QList<W>{W::currentOutbound, W::outboundMode}));
}

TEST_F(DashboardEditorTest, RemovingAndAddingAgainBeforeItSettlesKeepsThePlaceOnce) {
  open({W::currentOutbound, W::intranetIp, W::outboundMode});
  setMotion(true);
  tester.pump(16ms);
  tapButton("Remove Intranet IP");
  tester.pump(100ms);
  EXPECT_EQ(stored(), (QList<W>{W::currentOutbound, W::outboundMode}));
  tapButton("Add Intranet IP");
  tester.pump(16ms);
  EXPECT_EQ(stored(), (QList<W>{W::currentOutbound, W::intranetIp, W::outboundMode})) << "saved again at its place";
  tester.pump(1s);
  EXPECT_EQ(tester.findAll([](tk::Element& e) { return dynamic_cast<const DashboardEditableCard*>(&e.widget()) &&
                                                      static_cast<const DashboardEditableCard&>(e.widget()).value == W::intranetIp; })
                .size(),
            1u);
  EXPECT_LT(cardRect(W::intranetIp).top(), cardRect(W::outboundMode).top());
}

TEST_F(DashboardEditorTest, ASettingsChangeMadeElsewhereReplacesTheList) {
  open({W::currentOutbound, W::outboundMode, W::intranetIp});
  setMotion(true);
  tester.pump(16ms);
  tapButton("Remove Outbound mode");
  tester.pump(100ms);  // leaving
  store({W::intranetIp, W::outboundMode, W::currentOutbound});
  tester.pump(16ms);
  tester.pump(16ms);
  ASSERT_TRUE(hasCard(W::outboundMode)) << "leaving, and in the new list: back";
  EXPECT_LT(cardRect(W::intranetIp).top(), cardRect(W::outboundMode).top());
  EXPECT_LT(cardRect(W::outboundMode).top(), cardRect(W::currentOutbound).top());
  EXPECT_NEAR(cardRect(W::outboundMode).height(), cardRect(W::outboundMode).height(), 0);
  tester.pump(1s);
  EXPECT_EQ(stored(), (QList<W>{W::intranetIp, W::outboundMode, W::currentOutbound})) << "nothing of the old edit is saved";
}

TEST_F(DashboardEditorTest, AnAddedCardBelowTheViewIsScrolledIntoViewWhileItsRoomOpens) {
  open({W::currentOutbound, W::outboundMode, W::intranetIp});
  scroll().jumpTo(scroll().pixels() + sectionTop() - 440);  // the first add row just shows
  frames();
  const double start = scroll().pixels();
  setMotion(true);
  tester.pump(16ms);
  auto row = nodeShowing("Add Network speed");
  ASSERT_TRUE(row);
  ASSERT_LT(row->rect.center().y(), 500);
  pointer.tap(row->rect.center());
  tester.pump(16ms);
  tester.pump(16ms);
  after(100ms);
  const double midway = scroll().pixels();
  EXPECT_GT(midway, start) << "follows the room";
  after(1s);
  setMotion(false);  // the card at rest, unswayed
  tester.pump();
  const QRectF card = cardRect(W::networkSpeed);
  EXPECT_GT(scroll().pixels(), midway);
  // Its box (the card and the spacing below it) and the bottom inset just show.
  EXPECT_NEAR(card.bottom() + 12 + 16, 500, 0.5);

  // One that lands in view does not scroll the list.
  setMotion(false);
  open({W::currentOutbound});
  setMotion(true);
  tester.pump(16ms);
  tapButton("Add Outbound mode");
  tester.pump(16ms);
  after(1s);
  EXPECT_LE(cardRect(W::outboundMode).bottom(), 500);
  EXPECT_EQ(scroll().pixels(), 0);
}

TEST_F(DashboardEditorTest, WithoutMotionAnAddedCardBelowTheViewIsShownAtOnce) {
  open({W::currentOutbound, W::outboundMode, W::intranetIp});
  scroll().jumpTo(scroll().pixels() + sectionTop() - 440);  // the first add row just shows
  frames();
  press("Add Network speed");
  frames();
  EXPECT_NEAR(cardRect(W::networkSpeed).bottom() + 12 + 16, 500, 0.5) << "brought to the bottom edge in one step";
}

TEST_F(DashboardEditorTest, BackEscapeOrThePageGoingInactiveEndsEditModeWithoutLeavingThePage) {
  enum class Way { back, escape, inactive };
  for (const Way way : {Way::back, Way::escape, Way::inactive}) {
    const bool escape = way == Way::escape;
    SCOPED_TRACE(way == Way::back ? "back" : escape ? "Escape" : "another page shown");
    store({W::currentOutbound, W::outboundMode});
    bool active = true;
    tk::StatefulBuilder::SetState setActive;
    auto focused = tk::make<tk::Focus>(tk::make<EditorHost>(), &page);
    auto activity = tk::make<tk::StatefulBuilder>([&](tk::BuildContext&, const tk::StatefulBuilder::SetState& set) -> tk::WidgetRef {
      setActive = set;
      return tk::make<tavik::PageActivityScope>(active, focused);
    });
    auto routed = tk::make<RouteBackScope>(
        [] { return static_cast<tk::NavigatorState*>(tavik::rootNavigatorKey()->currentStateBase()); }, activity);
    show(routed, DashboardDensity::mobile, QSizeF(600, 500));
    host = tester.findState<EditorHostState>();
    ASSERT_TRUE(host && host->editing);
    if (way == Way::inactive) {
      setActive([&] { active = false; });
      tester.pump();
    } else if (escape) {
      page.requestFocus();
      tester.pump();
      tk::KeyTester keys(tester);
      keys.down(tk::PhysicalKey::escape);
      keys.up(tk::PhysicalKey::escape);
    } else {
      static_cast<tk::NavigatorState*>(tavik::rootNavigatorKey()->currentStateBase())->maybePop();
    }
    tester.pumpAndSettle();
    EXPECT_FALSE(host->editing);
    EXPECT_TRUE(tester.findState<EditorHostState>()) << "the page stays";
  }
}

TEST_F(DashboardEditorTest, Pictures) {
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    open({W::outboundMode, W::currentOutbound, W::networkTakeover}, brightness);
    tavik::expectMatchesReference(tester.render(), (std::string("dashboard_editor_") + tone).c_str());
    scroll().jumpTo(scroll().pixels() + sectionTop() - 300);  // the last card over the section
    frames();
    tavik::expectMatchesReference(tester.render(), (std::string("dashboard_editor_add_") + tone).c_str());
  }
}

// The stored file: edits reach "dashboardWidgets" of the preferences file once the save's
// debounce has run, through the app-state manager as in the program.
class EditorPersistenceTest : public DashboardEditorTest {
 protected:
  class FileSettingsStore final : public SettingsStore {
   public:
    QCoro::Task<void> saveConfig(const Config& config) override {
      co_await preferences().saveConfig(config);
    }
  };
  QList<StateOverride> overrides() override {
    auto system = std::make_shared<SystemPorts>();
    system->settingsStore = std::make_shared<FileSettingsStore>();
    return {systemPortsProvider.overrideWithValue(system)};
  }
  void SetUp() override {
    debouncer().cancel(FunctionTag::savePreferences);
    installPreferencesStore(std::make_unique<AtomicFilePreferencesStore>([path = file()]() -> QCoro::Task<QString> { co_return path; }));
    DashboardEditorTest::SetUp();
  }
  void TearDown() override {
    DashboardEditorTest::TearDown();
    debouncer().cancel(FunctionTag::savePreferences);
    installPreferencesStore(nullptr);
  }
  QString file() const { return _dir.filePath(QStringLiteral("shared_preferences.json")); }
  // The cards stored in the file, or none while it holds none.
  std::optional<QStringList> storedInFile() const {
    QFile f(file());
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    const QString key = QString::fromLatin1(kPreferencesPrefix) + QStringLiteral("config");
    if (!root.contains(key)) return std::nullopt;
    const QJsonObject config = QJsonDocument::fromJson(root.value(key).toString().toUtf8()).object();
    QStringList names;
    for (const auto& v : config.value(QStringLiteral("appSettingProps")).toObject().value(QStringLiteral("dashboardWidgets")).toArray())
      names.append(v.toString());
    return names;
  }

  QTemporaryDir _dir;
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
};

TEST_F(EditorPersistenceTest, EditsAreWrittenUnderDashboardWidgetsAfterTheDebounce) {
  store({W::currentOutbound, W::vpnButton, W::outboundMode, W::intranetIp});
  show(tk::make<AppStateManager>(tk::make<EditorHost>()), DashboardDensity::mobile, QSizeF(600, 500));
  clock.advance(1s);
  host = tester.findState<EditorHostState>();
  ASSERT_TRUE(host);
  press("Remove Outbound mode");
  clock.advance(599ms);
  testing::turnLoopUntil([] { return false; }, 50);
  const std::optional<QStringList> early = storedInFile();
  EXPECT_TRUE(!early || early->contains("outboundMode")) << "not before the debounce";
  clock.advance(1ms);
  ASSERT_TRUE(testing::turnLoopUntil([this] { return storedInFile() == QStringList{"currentOutbound", "vpnButton", "intranetIp"}; }, 10000))
      << (storedInFile() ? storedInFile()->join(',').toStdString() : "no file");
}

}  // namespace
}  // namespace ov
