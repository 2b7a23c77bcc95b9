#pragma once

// The search and replace bar above a code area: the search field with its counter ("2/3",
// "None") and the case and regular-expression toggles, previous and next, the replace toggle
// (never in a read-only editor), and the replacement row with Replace and Replace all.

#include "app/tavik_ui/code_area/code_area_controller.h"

#include "toolkit/focus/focus_node.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>

namespace ov {

class FindPanel final : public tk::StatefulWidget {
 public:
  FindPanel(std::shared_ptr<tavik::CodeAreaController> controller, bool readOnly, double topInset = 0, tk::KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), controller(std::move(controller)), readOnly(readOnly), topInset(topInset) {}
  std::shared_ptr<tavik::CodeAreaController> controller;
  bool readOnly;
  double topInset;
  std::function<void()> onHide;  // after Close or Escape

  // Below this width (times the text scale) the buttons go under the field.
  static constexpr double kWideWidth = 440;

  std::unique_ptr<tk::StateBase> createState() const override;
};

class FindPanelState final : public tk::State<FindPanel> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  tk::TextEditingController& searchText() { return _search; }
  tk::TextEditingController& replacementText() { return _replacement; }
  tk::FocusNode& searchFocus() { return _searchFocus; }
  tk::FocusNode& replacementFocus() { return _replacementFocus; }
  bool showsReplace() const;
  void hide();
  void submitSearch();
  void submitReplacement();

 private:
  tavik::FindController& find() const { return widget().controller->find(); }
  // What the panel shows of the find state, as last built.
  struct Shown {
    QString counter;
    bool hasMatches = false, caseSensitive = false, regex = false, replaceMode = false, readOnly = false;
    bool operator==(const Shown&) const = default;
  };
  Shown shown() const;
  void listen();
  Shown _shown;

  tk::TextEditingController _search, _replacement;
  tk::FocusNode _searchFocus{QStringLiteral("find")}, _replacementFocus{QStringLiteral("replace")};
  tk::ListenerId _searchListener = 0, _replacementListener = 0, _controllerListener = 0;
};

}  // namespace ov
