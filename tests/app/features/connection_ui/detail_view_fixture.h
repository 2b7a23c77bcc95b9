/*
 * Mounts a widget under the real app root, lets it settle, and then reads and presses it the way a
 * user would meet it. `show` replaces the whole tree; each lookup builds a new semantics tree, so
 * it reflects the current frame; the tap helpers press the centre of the node they find and settle
 * again. The provider container is global state: it is put in place before a test body runs and
 * taken away only after the widgets are gone. Tests can therefore fill the container first and
 * show the view afterwards.
 */
#pragma once

// The requests detail views in the app's root on a fresh state container and a fake app clock,
// found and pressed through the semantics tree, painted for pictures.

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/models/tracker_fixtures.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::testing {

class DetailViewFixture : public ::testing::Test {
 protected:
  DetailViewFixture() { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  // A destructor's body runs before the members are destroyed, so `tester` still works here.
  // Widgets go first, then focus moves to the root scope so that it does not stay with a removed
  // view, and the container goes last.
  ~DetailViewFixture() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }
  ProviderContainer& container() { return globalState().container(); }

  void show(tk::WidgetRef home, tk::Brightness brightness = tk::Brightness::light) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->home = std::move(home);
    app->navigatorKey = tavik::rootNavigatorKey();  // where the dialogs service finds its host
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the app's home is read when it first builds
    // The locale is fixed to English because the tests compare with English texts.
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  void resize(QSizeF size) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = size;
    tester.setMediaData(media);
    tester.pumpAndSettle();
  }
  tk::SemanticsNode tree() { return tk::buildSemanticsTree(tester.view().renderView()); }
  // Every node whose label or value holds `text`, in tree order.
  std::vector<tk::SemanticsNode> nodesWith(const QString& text) {
    std::vector<tk::SemanticsNode> out;
    std::function<void(const tk::SemanticsNode&)> walk = [&](const tk::SemanticsNode& n) {
      // A parent is added before its children, and both are added when both hold the text, so the
      // size is a number of nodes and not of places on screen.
      if (n.label.contains(text) || n.value.contains(text)) out.push_back(n);
      for (const tk::SemanticsNode& c : n.children) walk(c);
    };
    walk(tree());
    return out;
  }
  // Where the first text view showing exactly `text` sits on screen; none when none does.
  std::optional<QPointF> textAt(const QString& text) {
    // Compares the whole string, unlike `shows`, which is content with a part of a label.
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == text;
    });
    auto* box = e ? dynamic_cast<tk::RenderBox*>(e->findRenderObject()) : nullptr;
    return box ? std::optional<QPointF>(box->localToGlobal(QPointF())) : std::nullopt;
  }
  bool shows(const QString& text) { return !nodesWith(text).empty(); }
  bool hasButton(const QString& label) {
    const tk::SemanticsNode t = tree();
    return t.find([&](const tk::SemanticsNode& n) { return n.isButton && (n.label == label || n.hint == label); }) != nullptr;
  }
  QString labels() {
    QStringList out;
    std::function<void(const tk::SemanticsNode&)> walk = [&](const tk::SemanticsNode& n) {
      if (!n.label.isEmpty()) out << n.label;
      for (const tk::SemanticsNode& c : n.children) walk(c);
    };
    walk(tree());
    return out.join(QStringLiteral(" | "));
  }
  bool tapWhere(const std::function<bool(const tk::SemanticsNode&)>& match) {
    // The tree stays in a local because `node` points into it.
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* node = t.find(match);
    if (!node) return false;
    pointer.tap(node->rect.center());
    tester.pumpAndSettle();
    return true;
  }
  bool tapButton(const QString& label) {
    return tapWhere([&](const tk::SemanticsNode& n) { return n.isButton && (n.label == label || n.hint == label); });
  }
  bool tapText(const QString& label) {
    return tapWhere([&](const tk::SemanticsNode& n) { return n.label == label; });
  }

  // Members are built in this order and destroyed in reverse: the scope needs the clock, and the
  // pointer needs the tester.
  FakeClock clock{kT0 + 5'000'000};
  ScopedAppClock clockScope{clock};
  tk::ViewTester tester{QSizeF(420, 800)};
  tk::PointerTester pointer{tester};
};

}  // namespace ov::testing
