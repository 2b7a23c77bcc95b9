#include "app/features/init_error/ui/init_error_app.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

class NoLauncher final : public UrlLauncher {
 public:
  bool launch(const QUrl&) override { return false; }
};

// The app at the size its window has, on a fake clock, with actions that record their calls;
// the clear-data action waits for the test to finish it.
class InitErrorAppTest : public ::testing::Test {
 protected:
  InitErrorAppTest() { replaced = replaceDialogs(dialogsService); }
  ~InitErrorAppTest() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    clock.flush();
    replaceDialogs(replaced);
  }

  void mount(std::optional<bool> dark = false, QString stack = QStringLiteral("std::runtime_error\n  at Window.init\n  at main")) {
    InitErrorActions actions;
    actions.clipboard = clipboard;
    actions.clock = &clock;
    actions.clearData = [this]() -> QCoro::Task<void> {
      ++clears;
      Completer<void> done;
      clearing = done;
      co_await done.future();
    };
    actions.exit = [this]() -> QCoro::Task<void> {
      ++exits;
      co_return;
    };
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(tk::make<InitErrorApp>(QStringLiteral("database is locked"), stack, actions, dark),
                                                     [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  tk::SemanticsNode tree() { return tk::buildSemanticsTree(tester.view().renderView()); }
  bool showsText(const QString& text) {
    return tree().find([&](const tk::SemanticsNode& n) { return n.label.contains(text) || n.value.contains(text); }) != nullptr;
  }
  std::optional<bool> enabled(const QString& label) {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* node = t.find([&](const tk::SemanticsNode& n) { return n.isButton && n.label == label; });
    return node ? std::optional<bool>(node->isEnabled) : std::nullopt;
  }
  bool tap(const QString& label) {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* node = t.find([&](const tk::SemanticsNode& n) { return n.isButton && n.label == label; });
    if (!node) return false;
    pointer.tap(node->rect.center());
    tester.pumpAndSettle();
    return true;
  }
  // Moves the fake clock and lets the fade run.
  void wait(std::chrono::milliseconds by) {
    clock.advance(by);
    tester.pumpAndSettle();
  }
  // Whether the notice reads to assistive technology (it is excluded once faded out).
  bool noticeShown(const QString& text) { return showsText(text); }

  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<tk::MemoryClipboard> clipboard = std::make_shared<tk::MemoryClipboard>();
  std::shared_ptr<Dialogs> dialogsService = std::make_shared<Dialogs>(std::make_shared<tk::MemoryClipboard>(), std::make_shared<NoLauncher>());
  std::shared_ptr<Dialogs> replaced;
  tk::ViewTester tester{QSizeF(680, 580)};
  tk::PointerTester pointer{tester};
  int clears = 0;
  int exits = 0;
  std::optional<Completer<void>> clearing;
};

TEST_F(InitErrorAppTest, ItShowsTheFailureWithItsDetailsAndTheThreeActions) {
  mount();
  for (const char* text : {"Startup failed", "Harbex ran into an error while starting", "Error details", "Stack trace",
                           "database is locked", "at Window.init"})
    EXPECT_TRUE(showsText(QString::fromUtf8(text))) << text;
  for (const char* button : {"Clear data", "Copy", "Exit"}) EXPECT_EQ(enabled(QString::fromUtf8(button)), true) << button;
  // The window takes its title from the application root.
  const auto* title = static_cast<const tavik::ApplicationTitle*>(
      &tester.findWidget<tavik::ApplicationTitle>()->widget());
  EXPECT_EQ(title->title, QStringLiteral("OstrelVeltra"));
}

TEST_F(InitErrorAppTest, CopyPutsTheErrorAndTheStackOnTheClipboardAndTheNoticeLastsFourSecondsFromTheLastPress) {
  mount();
  ASSERT_TRUE(tap("Copy"));
  EXPECT_EQ(clipboard->text(),
            QStringLiteral("=== ERROR ===\ndatabase is locked\n\n=== STACK TRACE ===\nstd::runtime_error\n  at Window.init\n  at main"));
  EXPECT_TRUE(noticeShown("Copied successfully"));
  wait(std::chrono::milliseconds(3000));
  ASSERT_TRUE(tap("Copy"));
  wait(std::chrono::milliseconds(3000));
  // Six seconds after the first press, three after the second: still shown.
  EXPECT_TRUE(noticeShown("Copied successfully"));
  wait(std::chrono::milliseconds(1000));
  EXPECT_FALSE(noticeShown("Copied successfully"));
}

TEST_F(InitErrorAppTest, ClearDataAsksFirstAndACancelChangesNothing) {
  mount();
  ASSERT_TRUE(tap("Clear data"));
  EXPECT_TRUE(showsText("This deletes all profiles, settings, and local data"));
  ASSERT_TRUE(tap("Cancel"));
  EXPECT_EQ(clears, 0);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(enabled("Clear data"), true);
  EXPECT_EQ(enabled("Exit"), true);
}

TEST_F(InitErrorAppTest, WhileClearingOnlyCopyIsEnabledAndASuccessExits) {
  mount();
  ASSERT_TRUE(tap("Clear data"));
  ASSERT_TRUE(tap("Confirm"));
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(enabled("Clear data"), false);
  EXPECT_EQ(enabled("Exit"), false);
  EXPECT_EQ(enabled("Copy"), true);
  EXPECT_EQ(exits, 0);
  clearing->complete();
  tester.pumpAndSettle();
  EXPECT_EQ(exits, 1);
}

TEST_F(InitErrorAppTest, AFailedClearIsToldAndTheScreenStaysUsable) {
  mount();
  ASSERT_TRUE(tap("Clear data"));
  ASSERT_TRUE(tap("Confirm"));
  clearing->completeError(std::make_exception_ptr(std::runtime_error("profiles folder is busy")));
  tester.pumpAndSettle();
  EXPECT_TRUE(noticeShown("Couldn't clear the data: profiles folder is busy"));
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(enabled("Clear data"), true);
  EXPECT_EQ(enabled("Exit"), true);
}

TEST_F(InitErrorAppTest, ExitEndsThroughTheExitAction) {
  mount();
  ASSERT_TRUE(tap("Exit"));
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(clears, 0);
}

TEST_F(InitErrorAppTest, AnEmptyStackTraceStillShowsItsSection) {
  mount(false, QString());
  EXPECT_TRUE(showsText("Error details"));
  EXPECT_TRUE(showsText("Stack trace"));
}

TEST_F(InitErrorAppTest, ThePageInBothThemes) {
  for (const bool dark : {false, true}) {
    const char* name = dark ? "init_error_dark" : "init_error_light";
    SCOPED_TRACE(name);
    mount(dark);
    tavik::expectMatchesReference(tester.render(), name);
  }
}

}  // namespace
}  // namespace ov
