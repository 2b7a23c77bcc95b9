#pragma once

// Shows a dashboard view in the kit's app at a density and brightness, on the fake clock.

#include <gtest/gtest.h>

#include <functional>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {

class DashboardViewFixture : public ::testing::Test {
 protected:
  DashboardViewFixture() = default;
  // A view of another size, for wide or tall cards.
  explicit DashboardViewFixture(QSizeF viewSize) : tester(viewSize) {}
  void SetUp() override { globalState().setContainer(std::make_unique<ProviderContainer>(overrides())); }
  virtual QList<StateOverride> overrides() { return {}; }
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }
  // `child` in a box of `size` (none: its own size), centred in the view.
  void show(tk::WidgetRef child, DashboardDensity density = DashboardDensity::mobile, std::optional<QSizeF> size = std::nullopt,
            tk::Brightness brightness = tk::Brightness::light) {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the navigator keeps its first home
    theme = tavik::ThemeData::create({.brightness = brightness});
    auto app = tk::make<tavik::TavikApp>(theme);
    app->navigatorKey = tavik::rootNavigatorKey();
    app->textScaleFactor = textScale;
    tk::WidgetRef boxed = size ? tk::make<tk::SizedBox>(size->width(), size->height(), std::move(child)) : std::move(child);
    app->home = tk::make<tk::Center>(tk::make<DashboardDensityScope>(density, 1.0, std::move(boxed)));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [language = language] { return QList<Locale>{Locale{language, {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // The innermost node one of whose lines reads `text`.
  std::optional<tk::SemanticsNode> nodeShowing(const QString& text) {
    const tk::SemanticsNode t = tree();
    std::optional<tk::SemanticsNode> found;
    std::function<void(const tk::SemanticsNode&)> visit = [&](const tk::SemanticsNode& n) {
      if (n.label.split(u'\n').contains(text) || n.hint == text) found = n;
      for (const auto& c : n.children) visit(c);
    };
    visit(t);
    return found;
  }
  bool shows(const QString& text) { return nodeShowing(text).has_value(); }
  void tapShowing(const QString& text) {
    auto n = nodeShowing(text);
    ASSERT_TRUE(n) << text.toStdString();
    pointer.tap(n->rect.center());
    tester.pumpAndSettle();
  }
  tk::SemanticsNode tree() { return tk::buildSemanticsTree(tester.view().renderView()); }
  // The node whose label is `label` in a fresh tree, by value (empty rect when none).
  std::optional<tk::SemanticsNode> node(const QString& label) {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* n = t.findByLabel(label);
    return n ? std::optional<tk::SemanticsNode>(*n) : std::nullopt;
  }
  void tapLabel(const QString& label) {
    auto n = node(label);
    ASSERT_TRUE(n) << label.toStdString();
    pointer.tap(n->rect.center());
    tester.pumpAndSettle();
  }

  tavik::ThemeDataRef theme;
  // The interface's language and the text scale the theme page sets (none: the platform's), of
  // the next show.
  QString language = QStringLiteral("en");
  std::optional<double> textScale;
  tk::ViewTester tester{QSizeF(600, 500)};
  tk::PointerTester pointer{tester};
};

}  // namespace ov
