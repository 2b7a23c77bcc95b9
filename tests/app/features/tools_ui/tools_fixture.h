#pragma once

// The tools page in the kit's application root on the fake clock: alone (optionally under a page
// storage), or as the tools destination of the home page with the shell's four pages. What is on
// screen is found, read and tapped through the semantics probe.

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/home/ui/home_page.h"
#include "app/features/home/ui/home_page_view.h"
#include "app/features/home/ui/navigation_pages.h"
#include "app/features/tools/ui/tools_view.h"
#include "app/providers/config.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/navigation_fixture.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/page_storage.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ov::testing {

class ToolsFixture : public NavigationFixture {
 protected:
  ToolsFixture() : NavigationFixture(shellNavigationPages()) {}

  tk::WidgetRef app(tk::WidgetRef home, tk::Brightness brightness = tk::Brightness::light) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = std::move(home);
    return tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; });
  }
  // `page` alone in a view of that size.
  void mount(tk::WidgetRef page, QSizeF size = {800, 700}, tk::Brightness brightness = tk::Brightness::light) {
    setViewSize(size);
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpWidget(app(std::move(page), brightness));
    tester.pumpAndSettle();
  }
  // The home page of that width, on the tools destination.
  void mountShell(double width) {
    setViewSize(QSizeF(width, 700));
    auto root = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    root->navigatorKey = tavik::rootNavigatorKey();
    root->onGenerateRoute = [](const QString&) -> tk::RouteRef {
      return std::make_shared<HomeRoute>([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<HomePage>(); });
    };
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(root, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
    _HomeShell::_handleToPage(PageLabel::tools);
    tester.pumpAndSettle();
  }
  // A fresh container with the shell's pages and `overrides` in place of the fixture's, nothing mounted.
  void replaceContainer(QList<StateOverride> overrides) {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    held.clear();
    overrides.append(managerPortsProvider.overrideWithValue(ports));
    overrides.append(navigationPagesProvider.overrideWithValue(std::optional<NavigationPages>(shellNavigationPages())));
    globalState().setContainer(std::make_unique<ProviderContainer>(overrides));
    held.push_back(container().listen(viewSizeProvider, [](const auto&, const auto&) {}));
    held.push_back(container().listen(currentPageLabelProvider, [](const auto&, const auto&) {}));
  }
  void setting(const std::function<void(AppSettingProps&)>& change) {
    container().notifier(appSettingProvider).update([&](AppSettingProps p) {
      change(p);
      return p;
    });
    tester.pumpAndSettle();
  }
  AppSettingProps settings() { return container().read(appSettingProvider); }
  // A tap once a freshly pushed page has settled and the gestures it competes with gave up.
  bool tapSettled(const QString& name) {
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    if (!probe.tap(name)) return false;
    clock.advance(std::chrono::seconds(1));
    tester.pump(std::chrono::milliseconds(1000));
    tester.pumpAndSettle();
    return true;
  }
  void back() {
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  // The top on screen of the first text reading `text`, or NaN when none does. Headers are
  // found this way: their text is no node of its own in the semantics tree.
  double textTop(const QString& text) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == text;
    });
    if (!e) return std::nan("");
    const auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
    return box ? box->localToGlobal(QPointF()).y() : std::nan("");
  }
  // The texts shown, top to bottom, among `texts`.
  QStringList shownInOrder(const QStringList& texts) {
    std::vector<std::pair<double, QString>> found;
    for (const QString& text : texts)
      if (const double top = textTop(text); !std::isnan(top)) found.emplace_back(top, text);
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& [top, text] : found) out.append(text);
    return out;
  }
  // The title of the frontmost page.
  QString frontTitle() {
    QString title;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(Scaffold); }))
      title = static_cast<const Scaffold&>(e->widget()).title.value_or(QString());
    return title;
  }
  tk::PointerTester pointer{tester};
  SemanticsProbe probe{tester, pointer};
};

}  // namespace ov::testing
