#pragma once

// The editor page over a profile file as the profile editor opens it: in the app's root, in
// English, with the app's state container and a fake clock. Shared by the editor benchmarks.

#include <QDeadlineTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/editor/editor_documents.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/view_tester.h"

namespace benchsupport {

struct EditorPageHost {
  EditorPageHost(QString path, QString title) : path(std::move(path)), title(std::move(title)) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
  }
  ~EditorPageHost() {
    tester.reset();
    ov::globalState().setContainer(nullptr);
  }
  tk::WidgetRef page() const {
    auto editor = tk::make<ov::EditorPage>(title);
    editor->open = [p = path] { return ov::openEditorFile(p); };
    editor->onSave = [](tk::BuildContext&, QString, ov::EditorContentRef) -> QCoro::Task<void> { co_return; };
    editor->style.fontFamily = QStringLiteral("DejaVu Sans Mono");
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->home = editor;
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  ov::EditorPageState* state() { return tester->findState<ov::EditorPageState>(); }
  // Frames and turns of the loop until the document is in the area, then its frame.
  bool open() {
    tester->pumpWidget(page());
    QDeadlineTimer deadline(60000);
    while (!(state() && state()->controller()) && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
      tester->pump(std::chrono::milliseconds(16));
    }
    tester->pump(std::chrono::milliseconds(16));
    benchmark::DoNotOptimize(tester->render().constBits());
    return state() && state()->controller();
  }
  void key(int k, QString text = {}) {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, Qt::NoModifier, std::move(text)});
  }
  QString path;
  QString title;
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::unique_ptr<tk::ViewTester> tester = std::make_unique<tk::ViewTester>(QSizeF(1280, 800));
};

}  // namespace benchsupport
