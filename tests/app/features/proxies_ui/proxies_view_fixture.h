#pragma once

// The proxies views against the real HarbexCore: the proxies action's fixture (core, profile
// database, a SOCKS5 server, an HTTP origin) with a view tester showing the views in the app's
// root, found and pressed through the semantics tree.

#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/providers/proxies/proxies_fixture.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::testing {

class ProxiesViewFixture : public ProxiesFixture {
 protected:
  void SetUp() override {
    ProxiesFixture::SetUp();
    // The views read the profiles through the container, as the app's start-up binds them.
    keep.push_back(bindProfilesCopy(container(), *profiles));
  }
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    ProxiesFixture::TearDown();
  }

  void show(tk::WidgetRef home, tk::Brightness brightness = tk::Brightness::light) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->home = std::move(home);
    app->navigatorKey = tavik::rootNavigatorKey();  // where the dialogs service finds the banner host
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the app's home is read when it first builds
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    settle();
  }
  // Frames until the views are still; then lets queued core answers arrive.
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
  std::vector<const tk::SemanticsNode*> all(const std::function<bool(const tk::SemanticsNode&)>& match, const tk::SemanticsNode& root) {
    std::vector<const tk::SemanticsNode*> out;
    std::function<void(const tk::SemanticsNode&)> walk = [&](const tk::SemanticsNode& n) {
      if (match(n)) out.push_back(&n);
      for (const tk::SemanticsNode& c : n.children) walk(c);
    };
    walk(root);
    return out;
  }
  bool shows(const QString& text) {
    const tk::SemanticsNode t = tree();
    return t.find([&](const tk::SemanticsNode& n) { return n.label.contains(text) || n.value.contains(text); }) != nullptr;
  }
  // Taps the centre of the first node `match` finds; false when none does.
  bool tapWhere(const std::function<bool(const tk::SemanticsNode&)>& match) {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* node = t.find(match);
    if (!node) return false;
    pointer.tap(node->rect.center());
    tester.pump();
    return true;
  }
  bool tapButton(const QString& label) {
    // An icon button reads its tooltip as its hint.
    return tapWhere([&](const tk::SemanticsNode& n) { return n.isButton && (n.label == label || n.hint == label); });
  }

  // Requests the origin saw for a path.
  qsizetype requestsTo(const QByteArray& path) const {
    qsizetype n = 0;
    for (const QByteArray& r : origin.requests) n += r.contains(path + " ");
    return n;
  }
  // Groups read back from the core after a profile was loaded.
  void readGroups() {
    run(proxies().updateGroups());
  }

  tk::ViewTester tester{QSizeF(400, 700)};
  tk::PointerTester pointer{tester};
};

}  // namespace ov::testing
