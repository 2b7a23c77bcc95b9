#pragma once
// The kit's application root on the root navigator key, in English, with a dialogs service over
// a fake clipboard and a fake URL launcher; what is on screen is found, read and tapped through
// the semantics probe.

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/common_ui/refusing_clipboard.h"
#include "tests/app/managers/manager_fixture.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/pointer_tester.h"

#include <QList>
#include <QUrl>

namespace ov::testing {

class RecordingLauncher final : public UrlLauncher {
 public:
  bool launch(const QUrl& url) override {
    launched.append(url);
    return true;
  }
  QList<QUrl> launched;
};

class DialogsFixture : public ManagerFixture {
 protected:
  DialogsFixture() { replaced = replaceDialogs(service); }
  ~DialogsFixture() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    replaceDialogs(replaced);
  }
  // A fresh root each time: what the previous one showed (banners, dialogs) is gone.
  void mount(tk::Brightness brightness = tk::Brightness::light) {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity);
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  tk::SemanticsNode tree() { return probe.tree(); }
  bool shows(const QString& name) { return probe.shows(name); }
  bool showsText(const QString& text) { return probe.showsText(text); }
  bool tap(const QString& name) { return probe.tap(name); }
  void tapAt(QPointF at) { probe.tapAt(at); }
  tavik::BannerHostState* banners() { return tester.findState<tavik::BannerHostState>(); }

  std::shared_ptr<tk::MemoryClipboard> clipboard = std::make_shared<tk::MemoryClipboard>();
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::shared_ptr<Dialogs> service = std::make_shared<Dialogs>(clipboard, launcher);
  std::shared_ptr<Dialogs> replaced;
  tk::PointerTester pointer{tester};
  SemanticsProbe probe{tester, pointer};
};

}  // namespace ov::testing
