#pragma once

// What a page hands its scaffold to become searchable, the keyword strip under the bar, and the
// geometry of the search inside the bar.

#include "toolkit/focus/focus_node.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

// None as query: the bar search is closed; the empty text: it is open. The scaffold never
// writes typed text here; every edit reaches the page through onSearch.
class AppBarSearchState final {
 public:
  explicit AppBarSearchState(std::function<void(const QString&)> onSearch, std::optional<QString> query = std::nullopt)
      : onSearch(std::move(onSearch)), query(std::move(query)) {}
  std::function<void(const QString&)> onSearch;
  std::optional<QString> query;
  std::shared_ptr<const AppBarSearchState> withQuery(std::optional<QString> q) const {
    return std::make_shared<const AppBarSearchState>(onSearch, std::move(q));
  }
};
using AppBarSearchStateRef = std::shared_ptr<const AppBarSearchState>;

// One active filter of a record list, shown as a removable chip under the bar. `filter` is its
// identity in the strip.
struct ScaffoldKeyword {
  QString filter;
  QString label;
  std::function<void()> onRemove;
  // The strip's identity and text; the callback is not compared.
  bool operator==(const ScaffoldKeyword& o) const { return filter == o.filter && label == o.label; }
};

// The rectangles of the bar search inside a bar stack of `width` × `height`, left to right.
struct _BarSearch {
  QRectF field, row, cancel;
  QRectF resting;  // the search button's square when no origin was measured
  bool operator==(const _BarSearch&) const = default;

  // `startEdge` and `endEdge` are the view's paddings plus the end inset; `e` the bar extent;
  // `rowWidth` the width of the selection and search actions (0 without any).
  static _BarSearch of(double width, double height, double startEdge, double endEdge, double e, double rowWidth,
                       bool compact);
  static constexpr double kMaxWideField = 280;
};

// Row width of the bar search: `buttons` bar buttons with 8 pixels between `items` views.
double barSearchRowWidth(int buttons, int items, double extent);

// The keyword chips, keyed by filter, scrolling sideways.
class _KeywordStrip final : public tk::StatelessWidget {
 public:
  explicit _KeywordStrip(std::vector<ScaffoldKeyword> keywords) : keywords(std::move(keywords)) {}
  std::vector<ScaffoldKeyword> keywords;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The docked search: a field at the page's foot that makes room for its Cancel button while
// active (focused or holding text).
class _DockedSearch final : public tk::StatefulWidget {
 public:
  _DockedSearch(tk::TextEditingController* controller, tk::FocusNode* focus, std::function<void(const QString&)> onSearch,
                std::function<void()> onCancel, bool autofocus = false)
      : controller(controller), focus(focus), onSearch(std::move(onSearch)), onCancel(std::move(onCancel)),
        autofocus(autofocus) {}
  tk::TextEditingController* controller;
  tk::FocusNode* focus;
  std::function<void(const QString&)> onSearch;
  std::function<void()> onCancel;
  bool autofocus;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// (v − 0.5) / 0.4 clamped to 0..1: the docked Cancel button's opacity at progress v.
double dockedCancelShownAt(double v);

}  // namespace ov
