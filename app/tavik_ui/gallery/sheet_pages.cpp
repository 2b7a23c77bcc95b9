/*
 * Builds the gallery pages for four kinds of sheet: snap, form, side and paged. They share one
 * home page with four pills, and differ in which opener they pass to be run once after the first
 * frame. The same opener functions serve the pills and the automatic start, taking a context from
 * inside the page's navigator. Content shown in a sheet closes it through the context its own
 * builder receives.
 */
#include "pages.h"
#include "app/tavik_ui/guard/view_guard.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/sheets/paged_sheet.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/sheets/sheet_header.h"
#include "app/tavik_ui/sheets/side_sheet.h"
#include "app/tavik_ui/sheets/snap_sheet.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

WidgetRef pill(const QString& text, std::function<void()> onPressed) {
  auto region = tk::make<PressRegion>(tk::make<tk::Padding>(tk::EdgeInsets{16, 10, 16, 10}, tk::make<tk::Text>(text)));
  region->onPressed = std::move(onPressed);
  region->stateOverlay = StateOverlay{true, true};
  region->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(18));
  region->color = QColor(0, 0, 0, 18);
  return region;
}

// A form of a few lines and two actions.
WidgetRef form(tk::BuildContext& context) {
  std::vector<WidgetRef> lines{tk::make<tk::Text>(QStringLiteral("New profile"), AppTextStyleExt::of(AppTextStyle::headline, context))};
  for (const char* line : {"Name: Home", "Address: https://example.invalid/profile.yaml", "Update every 24 hours"})
    lines.push_back(tk::make<tk::Text>(QString::fromUtf8(line), BuildContextExtension::listSubtitleStyle(context)));
  // Cancel goes through maybePop and gives no result; Save pops outright with true as the route's
  // result. Both act on the navigator found from the form's context, so form must be built inside
  // the route it is to close.
  auto buttons = tk::make<tk::Row>(std::vector<WidgetRef>{
      tk::make<TextButton>([&context] { tk::Navigator::of(context).maybePop(); }, tk::make<tk::Text>(QStringLiteral("Cancel"))),
      tk::make<FilledButton>([&context] { tk::Navigator::of(context).pop(tk::RouteResult(true)); },
                             tk::make<tk::Text>(QStringLiteral("Save")))});
  buttons->mainAxisAlignment = tk::MainAxisAlignment::end;
  buttons->spacing = 8;
  lines.push_back(buttons);
  auto column = tk::make<tk::Column>(lines);
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->spacing = 12;
  return tk::make<tk::Padding>(tk::EdgeInsets::all(24), column);
}

// The form is built with `c`, the context given to the sheet's builder, and not with the context
// of the page that opened it.
void openForm(tk::BuildContext& context) { showFormSheet(context, [](tk::BuildContext& c) { return form(c); }); }

// Details in a side sheet: a scaffold with a title and a close action over a few lines.
void openSide(tk::BuildContext& context) {
  showSheet([](tk::BuildContext& c) -> WidgetRef {
    auto close = tk::make<TextButton>([&c] { tk::Navigator::of(c).maybePop(); }, tk::make<tk::Text>(QStringLiteral("Done")));
    // A Builder of its own puts this context beneath the DetailSheet. The app bar inset is read
    // from it, and `c` lies above the sheet, where the sheet's own bar could not be taken into
    // account.
    auto body = tk::make<tk::Builder>([](tk::BuildContext& b) -> WidgetRef {
      std::vector<WidgetRef> lines;
      for (const char* line : {"Type: rule set", "Rules: 1,204", "Updated 2 hours ago", "Drag the panel to the right or click beside it to close it"})
        lines.push_back(tk::make<tk::Text>(QString::fromUtf8(line), BuildContextExtension::listSubtitleStyle(b)));
      auto column = tk::make<tk::Column>(lines);
      column->crossAxisAlignment = tk::CrossAxisAlignment::start;
      column->spacing = 12;
      // The first line starts 12 below the bar: an inset of 56 would give a top padding of 68.
      return tk::make<tk::Padding>(tk::EdgeInsets{24, BuildContextExtension::appBarInset(b) + 12, 24, 24}, column);
    });
    return tk::make<DetailSheet>(QStringLiteral("Rule set"), body, close);
  }, context);
}

// A page of the paged sheet: a title, a few lines, and a pill that pushes the next, shorter page.
WidgetRef sheetPage(int index) {
  return tk::make<tk::Builder>([index](tk::BuildContext& c) -> WidgetRef {
    std::vector<WidgetRef> lines{tk::make<tk::Text>(QStringLiteral("Page %1").arg(index + 1), AppTextStyleExt::of(AppTextStyle::headline, c))};
    // The line count falls by two per page: 8, 6, 4 and 2 for indexes 0 to 3. At index 4 it would
    // be zero, and the pill below stops before that.
    for (int i = 0; i < 8 - 2 * index; ++i)
      lines.push_back(tk::make<tk::Text>(QStringLiteral("Line %1 of page %2").arg(i + 1).arg(index + 1), BuildContextExtension::listSubtitleStyle(c)));
    // Indexes 0 to 2 offer a next page, so "Page 4", at index 3, is the last.
    if (index < 3)
      lines.push_back(pill(QStringLiteral("Next page"), [&c, index] {
        // The next page is made inside the route's builder, so the recursion goes one step per
        // push and does not build the whole chain at once. The navigator is looked up from this
        // page's context, which sits inside the paged sheet.
        tk::Navigator::of(c).push(std::make_shared<PagedSheetRoute>([index](tk::BuildContext&) { return sheetPage(index + 1); }));
      }));
    // Uses the same lookup as the push above, so it pops the top route of that navigator.
    lines.push_back(pill(QStringLiteral("Done"), [&c] { tk::Navigator::of(c).pop(tk::RouteResult(true)); }));
    auto column = tk::make<tk::Column>(lines);
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    column->spacing = 12;
    return tk::make<tk::Padding>(tk::EdgeInsets::all(24), column);
  });
}

void openPaged(tk::BuildContext& context) {
  // Supplies the first page alone; later ones arrive through the pushes made in sheetPage.
  showSheet([](tk::BuildContext&) -> WidgetRef { return tk::make<NestedPagedSheet>([](tk::BuildContext&) { return sheetPage(0); }); },
            context);
}

void openSnap(tk::BuildContext& context) {
  // The route hands its scroll controller to the builder, and it has to reach the list: that is
  // how sheet and list come to work from the same scroll position.
  tk::Navigator::of(context).push(std::make_shared<SnapSheetRoute>(
      QStringLiteral("Close"), [](tk::BuildContext&, std::shared_ptr<tk::ScrollController> c) { return sheetList(40, c); },
      QColor(0, 0, 0, 82)));
}

// Opens a sheet once, after the page's first frame.
class OpenAtStart final : public tk::StatefulWidget {
 public:
  OpenAtStart(std::function<void(tk::BuildContext&)> open, WidgetRef child) : open(std::move(open)), child(std::move(child)) {}
  // May be empty, in which case the child is shown and nothing is opened.
  std::function<void(tk::BuildContext&)> open;
  WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class OpenAtStartState final : public tk::State<OpenAtStart> {
 public:
  void initState() override {
    // Calling an empty std::function would throw, so no callback is scheduled without an opener.
    if (!widget().open) return;
    // initState runs while the tree is being built, when pushing a route would change the
    // navigator in the middle of that build, so the opening waits for the end of the frame. It
    // runs once per state, so later rebuilds do not open the sheet again.
    tk::Scheduler::instance().addPostFrameCallback([this, alive = _guard.token()](tk::Duration) {
      // The state may be gone by the time the frame ends, so the token is tested before anything
      // is read through `this`.
      if (alive) widget().open(context());
    });
  }
  WidgetRef build(tk::BuildContext&) override { return widget().child; }

 private:
  // Source of the token that the post-frame callback captures; it belongs to the state and ends
  // with it.
  ViewGuard _guard{this};
};

std::unique_ptr<tk::StateBase> OpenAtStart::createState() const { return std::make_unique<OpenAtStartState>(); }

WidgetRef sheetsHome(std::function<void(tk::BuildContext&)> openAtStart) {
  auto page = std::make_shared<FadePageRoute>([openAtStart](tk::BuildContext&) -> WidgetRef {
    // OpenAtStart sits inside the route, beneath the navigator returned below, so the context it
    // passes to the opener can find that navigator. The inner Builder does the same for the pills.
    return tk::make<OpenAtStart>(openAtStart, tk::make<tk::Builder>([](tk::BuildContext& context) -> WidgetRef {
      auto row = tk::make<tk::Row>(std::vector<WidgetRef>{pill(QStringLiteral("Open a snap sheet"), [&context] { openSnap(context); }),
                                                         pill(QStringLiteral("Open a form sheet"), [&context] { openForm(context); }),
                                                         pill(QStringLiteral("Open a side sheet"), [&context] { openSide(context); }),
                                                         pill(QStringLiteral("Open a paged sheet"), [&context] { openPaged(context); })});
      row->spacing = 12;
      row->mainAxisAlignment = tk::MainAxisAlignment::center;
      auto text = tk::make<tk::Text>(QStringLiteral("Drag a snap sheet between its detents, fling it down or click beside it to close it"));
      auto column = tk::make<tk::Column>(std::vector<WidgetRef>{text, row});
      column->spacing = 16;
      column->mainAxisSize = tk::MainAxisSize::min;
      return tk::make<tk::Center>(column);
    }));
  });
  return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page});
}

}  // namespace

// Builds a list of `count` numbered rows under a title bar, scrolled by the caller's controller.
// The closure holds the shared pointer, so the controller lives at least as long as this widget.
WidgetRef sheetList(int count, std::shared_ptr<tk::ScrollController> controller) {
  return tk::make<tk::Builder>([count, controller](tk::BuildContext& context) -> WidgetRef {
    // Read once per build and copied into the item builder, so the rows need no theme lookup of
    // their own.
    const tk::TextStyle title = BuildContextExtension::listTitleStyle(context);
    auto list = tk::make<tk::ListView>(
        [title](tk::BuildContext&, int i) -> WidgetRef {
          return tk::make<tk::Padding>(tk::EdgeInsets{20, 14, 20, 14}, tk::make<tk::Text>(QStringLiteral("Proxy %1").arg(i + 1), title));
        },
        count, 48.0, 48, controller);
    auto bar = tk::make<SheetToolBar>(tk::make<tk::Text>(QStringLiteral("Proxies"), AppTextStyleExt::of(AppTextStyle::headline, context)),
                                      true);
    // The bar keeps its own height and the Expanded list fills what remains.
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{bar, tk::make<tk::Expanded>(list)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return column;
  });
}

std::vector<KitGalleryPage> sheetPages() {
  // Both pages show the same home with its four pills; the lambda passed in decides which sheet
  // opens by itself.
  return {{QStringLiteral("Snap sheet"), [] { return sheetsHome([](tk::BuildContext& c) { openSnap(c); }); }},
          {QStringLiteral("Form sheet"), [] { return sheetsHome([](tk::BuildContext& c) { openForm(c); }); }}};
}

std::vector<KitGalleryPage> sideAndPagedSheetPages() {
  return {{QStringLiteral("Side sheet"), [] { return sheetsHome([](tk::BuildContext& c) { openSide(c); }); }},
          {QStringLiteral("Paged sheet"), [] { return sheetsHome([](tk::BuildContext& c) { openPaged(c); }); }}};
}

}  // namespace tavik::gallery
