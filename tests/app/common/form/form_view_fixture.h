#pragma once

// A view test of one form screen inside the app's root: the app's messages in English, the
// kit's theme, a fresh state container; semantics lookups by label and taps as a user makes.

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {

// Keeps the context it is built in, so a test can open sheets and pages from it.
class ContextProbe final : public tk::StatelessWidget {
 public:
  explicit ContextProbe(tk::BuildContext** into) : into(into) {}
  tk::BuildContext** into;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    *into = &context;
    return tk::make<tk::SizedBox>(std::nullopt, 200.0);
  }
};

class FormViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globalState().setContainer(std::make_unique<ProviderContainer>());
    replaced = replaceDialogs(service);
  }
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    replaceDialogs(replaced);
    globalState().setContainer(nullptr);
  }
  // `home` as the app's home page.
  void show(tk::WidgetRef home, tk::Brightness brightness = tk::Brightness::light) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->navigatorKey = tavik::rootNavigatorKey();  // where the dialogs service shows its dialogs
    app->home = std::move(home);
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the app's home is read when it first builds
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // An empty home page; `context()` then opens sheets and pages over it.
  void showHome(tk::Brightness brightness = tk::Brightness::light) { show(tk::make<ContextProbe>(&_home), brightness); }
  tk::BuildContext& context() { return *_home; }

  const tk::SemanticsNode* find(const QString& label) {
    tree = tk::buildSemanticsTree(tester.view().renderView());
    // A row's label holds its title and subtitle, one per line.
    return tree.find([&](const tk::SemanticsNode& n) { return n.label == label || n.label.split(u'\n').contains(label); });
  }
  // A tappable node labelled `label` (the last one: what opened most recently is on top), else
  // one whose hint (a bar button's tooltip) it is.
  const tk::SemanticsNode* findTappable(const QString& label) {
    tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* found = nullptr;
    tree.find([&](const tk::SemanticsNode& n) {
      if (n.hasTap() && (n.label == label || n.label.split(u'\n').contains(label))) found = &n;
      return false;
    });
    if (found) return found;
    return tree.find([&](const tk::SemanticsNode& n) { return n.hasTap() && n.label.isEmpty() && n.hint == label; });
  }
  std::string describe() {
    tree = tk::buildSemanticsTree(tester.view().renderView());
    std::string out;
    std::function<void(const tk::SemanticsNode&, int)> line = [&](const tk::SemanticsNode& x, int d) {
      out += std::string(size_t(d) * 2, ' ') + "[" + x.label.toStdString() + "] hint[" + x.hint.toStdString() + "]" +
             (x.hasTap() ? " tap" : "") + "\n";
      for (const auto& c : x.children) line(c, d + 1);
    };
    line(tree, 0);
    return out;
  }
  bool shows(const QString& label) { return find(label) != nullptr; }
  // Some node's label or value holds `text`.
  bool showsText(const QString& text) {
    tree = tk::buildSemanticsTree(tester.view().renderView());
    return tree.find([&](const tk::SemanticsNode& n) { return n.label.contains(text) || n.value.contains(text); }) != nullptr;
  }
  void tap(const QString& label) {
    const tk::SemanticsNode* n = findTappable(label);
    ASSERT_TRUE(n) << "nothing to tap labelled " << label.toStdString();
    n->onTap();
    tester.pumpAndSettle();
  }
  // Taps the field whose placeholder (or label) is `hint`, then types `text` key by key.
  void typeInto(const QString& hint, const QString& text) {
    tree = tk::buildSemanticsTree(tester.view().renderView());
    // The row holding the placeholder, and in it the field's node, as a screen reader activates it.
    const tk::SemanticsNode* row = tree.find([&](const tk::SemanticsNode& x) { return x.label.split(u'\n').contains(hint); });
    ASSERT_TRUE(row) << "no field " << hint.toStdString() << "\n" << describe();
    const tk::SemanticsNode* field = row->hasTap() ? row : row->find([](const tk::SemanticsNode& x) { return x.hasTap(); });
    ASSERT_TRUE(field) << "the field of " << hint.toStdString() << " takes no tap";
    field->onTap();
    tester.pumpAndSettle();
    type(text);
  }
  void type(const QString& text) {
    for (const QChar c : text) {
      // A line break is the Return key.
      const int key = c == u'\n' ? int(Qt::Key_Return) : 0;
      tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, key, Qt::NoModifier, QString(c)});
      tester.pump();
    }
    tester.pumpAndSettle();
  }
  // The bar button whose tooltip is `tooltip`, as the app bar shows it.
  tk::RenderBox* barAction(const QString& tooltip) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* b = dynamic_cast<const tavik::AppBarActionButton*>(&x.widget());
      return b && b->data.tooltip == tooltip;
    });
    return e ? dynamic_cast<tk::RenderBox*>(e->findRenderObject()) : nullptr;
  }
  void pressBarAction(const QString& tooltip) {
    tk::RenderBox* box = barAction(tooltip);
    ASSERT_TRUE(box) << "no bar action " << tooltip.toStdString();
    tk::PointerTester mouse(tester);
    mouse.tap(box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2)));
    tester.pumpAndSettle();
  }
  template <class W>
  const W* findWidget() {
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(W); });
    return e ? &static_cast<const W&>(e->widget()) : nullptr;
  }

  tk::ViewTester tester{QSizeF(400, 760)};
  std::shared_ptr<Dialogs> service = std::make_shared<Dialogs>(std::make_shared<tk::MemoryClipboard>(), nullptr);
  std::shared_ptr<Dialogs> replaced;
  tk::SemanticsNode tree;

 private:
  tk::BuildContext* _home = nullptr;
};

}  // namespace ov::testing
