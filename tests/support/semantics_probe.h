#pragma once
// Finds, reads and taps what a view tester shows, through the semantics tree, as a screen reader
// user would: by a node's name (its label, or for a node without one, such as an icon button,
// the tooltip it carries as its hint), or by text a label or value holds.

#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <QPointF>
#include <QString>

namespace ov::testing {

class SemanticsProbe {
 public:
  SemanticsProbe(tk::ViewTester& tester, tk::PointerTester& pointer) : _tester(tester), _pointer(pointer) {}

  tk::SemanticsNode tree() const { return tk::buildSemanticsTree(_tester.view().renderView()); }

  // The first node named `name`, copied out of a fresh tree; none when nothing is.
  std::optional<tk::SemanticsNode> named(const QString& name) const {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* node =
        t.find([&](const tk::SemanticsNode& n) { return n.label == name || (n.label.isEmpty() && n.hint == name); });
    if (!node) return std::nullopt;
    return *node;
  }
  bool shows(const QString& name) const { return named(name).has_value(); }
  // Whether some node's label or value holds `text`: a message is selectable text, a read-only
  // field's text is its node's value.
  bool showsText(const QString& text) const {
    return tree().find([&](const tk::SemanticsNode& n) { return n.label.contains(text) || n.value.contains(text); }) != nullptr;
  }
  // Taps the middle of the node named `name` and lets the frames settle; false when there is none.
  bool tap(const QString& name) {
    const std::optional<tk::SemanticsNode> node = named(name);
    if (!node) return false;
    tapAt(node->rect.center());
    return true;
  }
  void tapAt(QPointF at) {
    _pointer.tap(at);
    _tester.pumpAndSettle();
  }

 private:
  tk::ViewTester& _tester;
  tk::PointerTester& _pointer;
};

}  // namespace ov::testing
