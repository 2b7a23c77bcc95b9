#pragma once

// The general page in the kit's application root, in English, over the assembly fixture's state
// container (whose core is started only by the tests that apply), found, read and tapped through
// the semantics probe.

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/features/general/ui/general_view.h"
#include "app/features/home/ui/navigation_pages.h"
#include "app/features/tools/ui/tools_view.h"
#include "app/manager/manager_ports.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/providers/assembly/assembly_fixture.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <cmath>

namespace ov::testing {

class GeneralViewFixture : public AssemblyFixture {
 protected:
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    AssemblyFixture::TearDown();
  }

  // The page, under `overrides` when given; with `fromTools` opened as the user opens it, from
  // the tools page's "General" row (a side sheet in this wide view).
  void mount(QList<StateOverride> overrides = {}, tk::Brightness brightness = tk::Brightness::light, bool fromTools = false) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    if (fromTools) {
      overrides.append(managerPortsProvider.overrideWithValue(std::make_shared<ManagerPorts>()));
      overrides.append(navigationPagesProvider.overrideWithValue(std::optional<NavigationPages>(shellNavigationPages())));
    }
    app->home = fromTools ? tk::WidgetRef(tk::make<ToolsView>()) : tk::WidgetRef(tk::make<GeneralView>());
    app->textScaleFactor = textScale;
    app->navigatorKey = tavik::rootNavigatorKey();
    // Above the navigator, so that the scope reaches the pages and sheets it shows too.
    tk::WidgetRef root = tk::make<AppLocalizationsRoot>(app, [language = language] { return QList<Locale>{Locale{language, {}, {}}}; });
    if (!overrides.isEmpty()) root = tk::make<StateScope>(std::move(overrides), root);
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpWidget(root);
    tester.pumpAndSettle();
    if (fromTools) ASSERT_TRUE(tapSettled(QStringLiteral("General"))) << probe.describe();
  }

  // The text scale the theme page sets (none: the platform's) and the interface's language, of
  // the next mount.
  std::optional<double> textScale;
  QString language = QStringLiteral("en");

  PatchClashConfig patch() { return container().read(patchClashConfigProvider); }
  NetworkProps network() { return container().read(networkSettingProvider); }
  AppSettingProps settings() { return container().read(appSettingProvider); }
  void changePatch(const std::function<void(PatchClashConfig&)>& change) {
    container().notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
      change(p);
      return p;
    });
    tester.pumpAndSettle();
  }

  // A tap once the frames have settled and the gestures it competes with gave up.
  bool tapSettled(const QString& name) {
    settleFrames();
    if (!probe.tap(name)) return false;
    settleFrames();
    return true;
  }
  void settleFrames() {
    clock.advance(std::chrono::seconds(1));
    tester.pump(std::chrono::milliseconds(1000));
    tester.pumpAndSettle();
  }
  void back() {
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    settleFrames();
  }

  tavik::InputDialogState* inputDialog() { return tester.findState<tavik::InputDialogState>(); }
  // Types `text` over the open input dialog's field and submits; whether the dialog stays open.
  bool submitInput(const QString& text) {
    auto* dialog = inputDialog();
    if (!dialog) return false;
    dialog->controller().setText(text);
    tester.pumpAndSettle();
    dialog->submit();
    settleFrames();
    return inputDialog() != nullptr;
  }

  // The top on screen of the first text reading `text`, or NaN when none does (a header's text
  // is no node of its own in the semantics tree).
  double textTop(const QString& text) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == text;
    });
    if (!e) return std::nan("");
    const auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
    return box ? box->localToGlobal(QPointF()).y() : std::nan("");
  }
  // Whether every text is shown, each below the one before.
  bool shownInOrder(const QStringList& texts) {
    double last = -1;
    for (const QString& text : texts) {
      const double top = textTop(text);
      if (std::isnan(top) || top <= last) return false;
      last = top;
    }
    return true;
  }

  tk::ViewTester tester{QSizeF(800, 2200)};  // tall enough for every section
  tk::PointerTester pointer{tester};
  SemanticsProbe probe{tester, pointer};
};

}  // namespace ov::testing
