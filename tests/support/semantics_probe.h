#pragma once
// Finds, reads and taps what a view tester shows, through the semantics tree, as a screen reader
// user would: by a node's name (its label, or the first line of a label merged from several texts,
// as a row's title over its value; for a node without a label, such as an icon button, the tooltip
// it carries as its hint: the name the accessibility bridge gives it), or by text a label or
// value holds.

#include "toolkit/host/semantics_accessibility.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace ov::testing {

class SemanticsProbe {
 public:
  SemanticsProbe(tk::ViewTester& tester, tk::PointerTester& pointer) : _tester(tester), _pointer(pointer) {}

  tk::SemanticsNode tree() const { return tk::buildSemanticsTree(_tester.view().renderView()); }

  // The frontmost node named `name` (the last in paint order: a route's barrier, named like the
  // button over it, comes first), copied out of a fresh tree; none when nothing is.
  std::optional<tk::SemanticsNode> named(const QString& name) const {
    const tk::SemanticsNode t = tree();
    std::optional<tk::SemanticsNode> last;
    t.find([&](const tk::SemanticsNode& n) {
      if (n.label == name || n.label.section(QLatin1Char('\n'), 0, 0) == name || tk::accessibleName(n) == name) last = n;
      return false;
    });
    return last;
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
  // The tree as indented lines of label, hint, value and whether it takes a tap: for failure messages.
  std::string describe() const {
    std::string out;
    std::function<void(const tk::SemanticsNode&, int)> line = [&](const tk::SemanticsNode& n, int depth) {
      out += std::string(size_t(depth) * 2, ' ') + "[" + n.label.toStdString() + "] hint [" + n.hint.toStdString() + "] value [" +
             n.value.toStdString() + "]" + (n.hasTap() ? " tap" : "") + "\n";
      for (const tk::SemanticsNode& c : n.children) line(c, depth + 1);
    };
    line(tree(), 0);
    return out;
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
