#pragma once

// The requests detail views on the lists' fixture (app root, English, fake app clock, semantics
// lookups), with what the details' tests add: taps by label, where a text sits, a 420 x 800 view.

#include "app/providers/app_state.h"
#include "tests/app/features/connection_ui/lists_fixture.h"
#include "toolkit/widgets/text.h"

namespace ov::testing {

class DetailViewFixture : public ListsFixture {
 protected:
  void SetUp() override {
    ListsFixture::SetUp();
    resize(QSizeF(420, 800));
  }
  ProviderContainer& container() { return globalState().container(); }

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
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* node = t.find(match);
    if (!node) return false;
    pointer.tap(node->rect.center());
    tester.pumpAndSettle();
    return true;
  }
  // An icon button reads its tooltip as its hint.
  bool tapButton(const QString& label) {
    return tapWhere([&](const tk::SemanticsNode& n) { return n.isButton && (n.label == label || n.hint == label); });
  }
  bool hasButton(const QString& label) {
    const tk::SemanticsNode t = tree();
    return t.find([&](const tk::SemanticsNode& n) { return n.isButton && (n.label == label || n.hint == label); }) != nullptr;
  }
  // Where the first text view showing exactly `text` sits on screen; none when none does.
  std::optional<QPointF> textAt(const QString& text) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == text;
    });
    auto* box = e ? dynamic_cast<tk::RenderBox*>(e->findRenderObject()) : nullptr;
    return box ? std::optional<QPointF>(box->localToGlobal(QPointF())) : std::nullopt;
  }
};

}  // namespace ov::testing
