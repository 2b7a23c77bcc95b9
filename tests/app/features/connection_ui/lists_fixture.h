#pragma once

// The record lists in the app's root on the view tester: a theme, the English messages, the
// app clock on a fake clock (lifetimes and minute labels), and lookups through the semantics tree.

#include <QCoreApplication>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/models/tracker_fixtures.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::testing {

class ListsFixture : public ::testing::Test {
 protected:
  void SetUp() override { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }

  void show(tk::WidgetRef home, tk::Brightness brightness = tk::Brightness::light) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->home = std::move(home);
    app->navigatorKey = tavik::rootNavigatorKey();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the app's home is read when it first builds
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    settle();
  }
  void settle() {
    tester.pumpAndSettle();
    QCoreApplication::processEvents();
    tester.pumpAndSettle();
  }
  void resize(QSizeF size) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = size;
    tester.setMediaData(media);
  }

  tk::SemanticsNode tree() { return tk::buildSemanticsTree(tester.view().renderView()); }
  // Every node whose label or value holds `text`, in tree order.
  std::vector<tk::SemanticsNode> nodesWith(const QString& text) {
    std::vector<tk::SemanticsNode> out;
    std::function<void(const tk::SemanticsNode&)> walk = [&](const tk::SemanticsNode& n) {
      if (n.label.contains(text) || n.value.contains(text)) out.push_back(n);
      for (const tk::SemanticsNode& c : n.children) walk(c);
    };
    walk(tree());
    return out;
  }
  bool shows(const QString& text) { return !nodesWith(text).empty(); }
  // Labels of the leaf nodes, top to bottom.
  QList<QString> leafLabels() {
    QList<std::pair<double, QString>> found;
    std::function<void(const tk::SemanticsNode&)> walk = [&](const tk::SemanticsNode& n) {
      if (n.children.empty() && !n.label.isEmpty()) found.append({n.rect.top(), n.label});
      for (const tk::SemanticsNode& c : n.children) walk(c);
    };
    walk(tree());
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QString> out;
    for (const auto& [top, label] : found) out.append(label);
    return out;
  }

  FakeClock clock{kT0 + 30'000'000};
  ScopedAppClock scopedClock{clock};
  tk::ViewTester tester{QSizeF(400, 600)};
  tk::PointerTester pointer{tester};
};

}  // namespace ov::testing
