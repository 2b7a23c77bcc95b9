/*
 * Shows the kit's text fields, search fields and selection marks in their various states, each
 * under a caption. The two field pages run inside FieldsPage, whose state owns the text
 * controllers and hands them out by position during a build. A page function therefore has to ask
 * for its controllers in the same order each time it is built. The captioned cells then go into a
 * grid of two columns. The selection page has no editable text and is put together directly,
 * without that state.
 */
#include "pages.h"

#include "app/tavik_ui/fields/search_field.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/selection/selection_mark.h"
#include "app/tavik_ui/selection/text_selection_controls.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

#include <memory>

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// A page that owns the controllers of its fields for as long as it is shown.
class FieldsPage final : public tk::StatefulWidget {
 public:
  using Build = std::function<WidgetRef(const std::function<tk::TextEditingController*(QString)>&)>;
  // The function receives a supplier of controllers instead of making its own, so that typed text
  // outlives a rebuild. It runs again on each build of the state.
  explicit FieldsPage(Build build) : build(std::move(build)) {}
  Build build;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FieldsPageState final : public tk::State<FieldsPage> {
 public:
  WidgetRef build(tk::BuildContext&) override {
    // The count starts again at zero in each build while the vector stays, so the nth request gets
    // the nth controller every time. On the text page the second request returns the controller
    // made for "Home network" in later builds too, with whatever has been typed since.
    size_t next = 0;
    // The supplier refers to a local variable, so it may be called only while the page function
    // runs; a widget must keep the returned pointer and not the supplier.
    const std::function<tk::TextEditingController*(QString)> controller = [this, &next](QString text) {
      // The text counts only when the controller is first made. On later builds the argument is
      // ignored, so changing a sample text has no effect on a page that is already open.
      if (next == _controllers.size()) _controllers.push_back(std::make_unique<tk::TextEditingController>(std::move(text)));
      return _controllers[next++].get();
    };
    return widget().build(controller);
  }

 private:
  // Held through unique_ptr so that the addresses given to the fields stay the same when the
  // vector grows and moves its elements.
  std::vector<std::unique_ptr<tk::TextEditingController>> _controllers;
};

std::unique_ptr<tk::StateBase> FieldsPage::createState() const { return std::make_unique<FieldsPageState>(); }

// The width is fixed at 300 and the height left open, so a field can grow downwards. Stretching
// makes the field take the full width instead of shrinking to its text.
WidgetRef labelled(const QString& label, WidgetRef field) {
  auto c = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<tk::Text>(label), field});
  c->spacing = 6;
  c->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  c->mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::SizedBox>(300.0, std::nullopt, c);
}

// Even indexes go left and odd ones right, so cells read across in the order they were added: 0
// and 1 form the first line, 2 and 3 the second. Five cells would give three on the left and two
// on the right. The columns are laid out separately, so a tall cell pushes down only those below
// it in its own column.
WidgetRef grid(std::vector<WidgetRef> cells) {
  // Two columns of cells, 24 apart.
  std::vector<WidgetRef> left, right;
  for (size_t i = 0; i < cells.size(); ++i) (i % 2 ? right : left).push_back(cells[i]);
  auto column = [](std::vector<WidgetRef> v) {
    auto c = tk::make<tk::Column>(std::move(v));
    c->spacing = 18;
    c->mainAxisSize = tk::MainAxisSize::min;
    c->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return c;
  };
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{column(left), column(right)});
  row->spacing = 24;
  row->crossAxisAlignment = tk::CrossAxisAlignment::start;
  row->mainAxisSize = tk::MainAxisSize::min;
  // Aligning gives the row loose constraints, so it keeps its own size in the corner instead of
  // being stretched over the page.
  return tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Padding>(tk::EdgeInsets::all(24), row));
}

// Returns the concrete type and not WidgetRef, so that callers can still set limits and flags
// before the field goes into a cell. The controller is a borrowed pointer and has to outlive the
// field.
std::shared_ptr<TextField> field(tk::TextEditingController* c, InputDecoration d = {}) {
  auto f = tk::make<TextField>(c);
  f->decoration = std::move(d);
  return f;
}

// The handle starts just outside the ring: the point 15.3, 15.3 lies about 6.8 from the centre at
// 10.5, 10.5, while the radius is 6.5. Moving or resizing the circle means moving that point as
// well.
ov::Glyph lensGlyph() {
  ov::Glyph g;
  g.shapes.append(ov::GlyphCircle{ov::GlyphRole::body, false, 10.5, 10.5, 6.5});
  g.shapes.append(ov::GlyphPolyline{ov::GlyphRole::line, false, {{15.3, 15.3, 0}, {20, 20, 0}}, false});
  return g;
}

WidgetRef textFieldsPage() {
  // Each statement below asks for one controller at most, which fixes the order of the requests.
  // Two requests among the arguments of one call could be evaluated in either order, and the texts
  // could then swap places.
  return tk::make<FieldsPage>([](const auto& controller) -> WidgetRef {
    std::vector<WidgetRef> cells;
    cells.push_back(labelled(QStringLiteral("Hint"), field(controller({}), {.hintText = QStringLiteral("Profile name")})));
    cells.push_back(labelled(QStringLiteral("Text"), field(controller(QStringLiteral("Home network")))));
    auto limited = field(controller(QStringLiteral("abc")), {.hintText = QStringLiteral("Up to 12 characters")});
    // The sample has 3 of its 12 characters, which leaves room to type and watch the count.
    limited->maxLength = 12;
    cells.push_back(labelled(QStringLiteral("Counter"), limited));
    // The error text is set outright; no validator looks at the sample, so editing it does not
    // clear the message.
    cells.push_back(labelled(QStringLiteral("Error"), field(controller(QStringLiteral("http//")), {.errorText = QStringLiteral("Not a valid address")})));
    auto over = field(controller(QStringLiteral("longer than four")));
    // The sample is 16 characters long against a limit of 4, a state that arises when the text is
    // set by code and not typed.
    over->maxLength = 4;
    cells.push_back(labelled(QStringLiteral("Over its limit"), over));
    auto disabled = field(controller(QStringLiteral("Read from the profile")));
    disabled->enabled = false;
    cells.push_back(labelled(QStringLiteral("Disabled"), disabled));
    cells.push_back(labelled(QStringLiteral("Affixes"), field(controller(QStringLiteral("8080")),
                                                             {.prefixText = QStringLiteral("port "), .suffixText = QStringLiteral(" tcp")})));
    auto secret = field(controller(QStringLiteral("hunter2")));
    secret->obscureText = true;
    cells.push_back(labelled(QStringLiteral("Obscured"), secret));
    cells.push_back(labelled(QStringLiteral("Filled theme"), tk::make<FilledInputTheme>(field(controller({}), {.hintText = QStringLiteral("Filled")}))));
    auto multi = field(controller(QStringLiteral("Several lines of text wrap inside the field as it grows with them.")));
    // An empty value lifts the cap on lines, so the wrapped sample decides the height.
    multi->maxLines = std::nullopt;
    cells.push_back(labelled(QStringLiteral("Growing"), multi));
    // The direction is wrapped around the field alone, so the caption keeps the direction of the
    // page.
    cells.push_back(labelled(QStringLiteral("Right to left"),
                             tk::make<tk::Directionality>(tk::TextDirection::rtl, field(controller(QString::fromUtf8("שלום עולם")), {.hintText = QStringLiteral("RTL")}))));
    // The first emoji is three people joined by U+200D: 5 code points and 8 UTF-16 units that are
    // drawn as one figure. It shows whether the caret and deletion treat such a sequence as a
    // unit.
    cells.push_back(labelled(QStringLiteral("CJK and emoji"), field(controller(QString::fromUtf8("日本語 한국어 中文 \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600")))));
    return grid(std::move(cells));
  });
}

WidgetRef searchFieldsPage() {
  return tk::make<FieldsPage>([](const auto& controller) -> WidgetRef {
    std::vector<WidgetRef> cells;
    cells.push_back(labelled(QStringLiteral("Empty"), tk::make<SearchField>(controller({}), lensGlyph())));
    cells.push_back(labelled(QStringLiteral("With a query"), tk::make<SearchField>(controller(QStringLiteral("tokyo")), lensGlyph())));
    // A second empty search field needs its own controller; sharing the first one would make both
    // show the same query.
    auto trailing = tk::make<SearchField>(controller({}), lensGlyph());
    trailing->trailing = tk::make<tk::SizedBox>(24, 24, tk::ColoredBox(QColor(0x79, 0x74, 0x7E)));
    cells.push_back(labelled(QStringLiteral("Trailing control"), trailing));
    auto tall = tk::make<SearchField>(controller({}), lensGlyph());
    tall->height = 36;
    tall->hintText = QStringLiteral("Find in the editor");
    cells.push_back(labelled(QStringLiteral("36 high, own hint"), tall));
    return grid(std::move(cells));
  });
}

// The marks of a selected item, and the touch platforms' selection handles.
WidgetRef selectionPage() {
  auto row = [](std::vector<WidgetRef> v) {
    auto r = tk::make<tk::Row>(std::move(v));
    r->spacing = 20;
    r->mainAxisSize = tk::MainAxisSize::min;
    return r;
  };
  // The controls are requested for Android by name, so the handles appear on a desktop too. The
  // row helper is captured by value because the Builder calls this after selectionPage has
  // returned.
  auto handles = tk::make<tk::Builder>([row](tk::BuildContext& context) -> WidgetRef {
    const TextSelectionControls* touch = textSelectionControlsFor(tk::TargetPlatform::android);
    return row({touch->buildHandle(context, TextSelectionHandleType::left, 20), touch->buildHandle(context, TextSelectionHandleType::right, 20)});
  });
  // The caption names the marks in the order they stand in the row, so the two have to be edited
  // together.
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
      labelled(QStringLiteral("Check, standard badge, subtle badge, large badge"),
               row({tk::make<SelectionCheck>(), SelectionBadge::standard(), tk::make<SelectionBadge>(22, selectionCheckGlyph(), true),
                    tk::make<SelectionBadge>(40, lensGlyph())})),
      labelled(QStringLiteral("Touch selection handles (start, end)"), handles)});
  column->spacing = 24;
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Padding>(tk::EdgeInsets::all(24), column));
}

}  // namespace

// Plain function names serve here because the page functions take no arguments; nothing is built
// until one of them is called.
std::vector<KitGalleryPage> fieldPages() {
  return {
      {QStringLiteral("Text fields"), textFieldsPage},
      {QStringLiteral("Search fields"), searchFieldsPage},
      {QStringLiteral("Selection marks"), selectionPage},
  };
}

}  // namespace tavik::gallery
