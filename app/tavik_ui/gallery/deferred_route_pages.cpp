/*
 * Builds one gallery page with three things side by side: a page push that waits for a heavy list,
 * a group that folds and unfolds on a press, and groups held still at fixed points of that motion.
 * The push starts from a button in a small navigator of its own and leads to a page whose list
 * reports through ArrivalHold when it has its rows. The folding part takes its progress from
 * animations passed down into slivers, either a live controller or a constant. The height of a
 * section is computed from constants instead of measured, so the row layout and those constants
 * have to change together.
 */
#include "pages.h"
#include "app/tavik_ui/guard/view_guard.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/route_motion_hold.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/unfold/unfold_sliver.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

#include <limits>

namespace tavik::gallery {

namespace {

using tk::WidgetRef;
using namespace std::chrono_literals;

// Rows pick a colour by index modulo 3, so rows 0 and 3 look the same; the 3 in those expressions
// has to follow the length of this array.
const QColor kRowColors[] = {QColor(70, 120, 200), QColor(220, 120, 60), QColor(60, 160, 90)};

// The column takes its minimum height, so captioned blocks of different heights can stand in one
// row, aligned at their tops.
WidgetRef labelled(const QString& text, WidgetRef child) {
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<tk::Text>(text), std::move(child)});
  column->spacing = 8;
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return column;
}

// Rows that show an empty box in their first build and hold the push until the next one.
class HeavyRows final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Goes through two builds: the first returns an empty box with the hold flag false, the second the
// real list with the flag true. Nothing sets _ready back, so the switch happens once in the life
// of the state.
class HeavyRowsState final : public tk::State<HeavyRows> {
 public:
  void initState() override {
    const ViewGuard::Token alive = _guard.token();
    // Waiting for the end of the frame lets the empty build reach the screen before the rows are
    // asked for. The callback can run after this state has left the tree, so it tests the token
    // before it touches any member.
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (alive) setState([this] { _ready = true; });
    });
  }
  WidgetRef build(tk::BuildContext&) override {
    // The expanding box fills the space the list will take, so the page has the same layout before
    // and after the swap.
    if (!_ready) return tk::make<ArrivalHold>(false, tk::SizedBox::expand());
    // The list is made inside a builder because the cache extent is handed in from outside and can
    // differ from one call to the next.
    auto list = tk::make<ArrivalCacheExtentBuilder>([](std::optional<double> extent) -> WidgetRef {
      // Rows are built on demand from their index. The fixed extent of 36 matches the row content,
      // a 24 high box with 6 of padding above and below, and 300 such rows make 10800 of scroll
      // length.
      auto view = tk::make<tk::ListView>(
          [](tk::BuildContext&, int i) -> WidgetRef {
            return tk::make<tk::Padding>(
                tk::EdgeInsets{16, 6, 16, 6},
                tk::make<tk::Row>(std::vector<WidgetRef>{
                    tk::make<tk::SizedBox>(24.0, 24.0, tk::ColoredBox(kRowColors[i % 3])),
                    tk::make<tk::Text>(QStringLiteral("Row %1").arg(i + 1))}));
          },
          300, 36.0);
      // With no extent handed in, the list falls back to the ordinary viewport default, since the
      // field is given a plain number here.
      view->cacheExtent = extent.value_or(tk::RenderViewport::kDefaultCacheExtent);
      return view;
    });
    return tk::make<ArrivalHold>(true, list);
  }

 private:
  bool _ready = false;
  // Declared last and therefore destroyed first, before the flag that the guarded callback writes.
  ViewGuard _guard{this};
};

std::unique_ptr<tk::StateBase> HeavyRows::createState() const { return std::make_unique<HeavyRowsState>(); }

// Title and action take their natural height and the body gets what is left, which gives a list in
// the body a bounded height to scroll in. The Builder puts off the colour lookup until there is a
// context inside the page, so the background follows the theme in force there.
WidgetRef pageWith(const QString& title, WidgetRef body, WidgetRef action) {
  return tk::make<tk::Builder>([title, body, action](tk::BuildContext& context) -> WidgetRef {
    const ColorScheme scheme = BuildContextExtension::colorScheme(context);
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
        tk::make<tk::Padding>(tk::EdgeInsets{16, 16, 16, 8}, tk::make<tk::Text>(title)),
        tk::make<tk::Padding>(tk::EdgeInsets{16, 0, 16, 8}, action), tk::make<tk::Expanded>(body)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme), column);
  });
}

// A phone-sized navigator whose button pushes a page of 300 rows built in a frame of their own
// before the page moves.
WidgetRef deferredPush() {
  auto home = std::make_shared<CardPageRoute>([](tk::BuildContext&) {
    // This inner Builder supplies a context below the route, so the lookup in the button finds the
    // small navigator and the push stays inside its frame instead of covering the whole gallery.
    return tk::make<tk::Builder>([](tk::BuildContext& context) -> WidgetRef {
      auto open = tk::make<FilledButton>(
          [&context] {
            tk::Navigator::of(context).push(std::make_shared<CardPageRoute>([](tk::BuildContext& c) {
              auto back = tk::make<TextButton>([&c] { tk::Navigator::of(c).maybePop(); },
                                               tk::make<tk::Text>(QStringLiteral("Back")));
              return pageWith(QStringLiteral("300 rows, built before the push"), tk::make<HeavyRows>(), back);
            }));
          },
          tk::make<tk::Text>(QStringLiteral("Open a heavy page")));
      return pageWith(QStringLiteral("The first page"), tk::SizedBox::shrink(), open);
    });
  });
  // The clip keeps pages that slide during the transition from painting over the neighbouring
  // demos.
  return tk::make<tk::SizedBox>(
      360.0, 560.0,
      tk::ClipRect(tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home})));
}

tk::BoxDecoration groupDecoration(tk::BuildContext& context) {
  tk::BoxDecoration d;
  d.color = SurfaceLevelExt::colorOf(SurfaceLevel::card, BuildContextExtension::colorScheme(context));
  d.borderRadius = tk::BorderRadius::circular(12);
  return d;
}

// Each row is a 20 high box with 8 of padding above and below, which is the sum kRowHeight
// repeats. A count of zero gives an empty column.
WidgetRef groupRows(int count) {
  std::vector<WidgetRef> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back(tk::make<tk::Padding>(
        tk::EdgeInsets{12, 8, 12, 8},
        tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::SizedBox>(20.0, 20.0, tk::ColoredBox(kRowColors[i % 3])),
                                                 tk::make<tk::Text>(QStringLiteral("Proxy %1").arg(i + 1))})));
  auto column = tk::make<tk::Column>(std::move(rows));
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

constexpr int kGroupRows = 5;
constexpr double kRowHeight = 36;  // 20 + 8 + 8

// Group headers over sections that unfold their rows; `motion` drives the first.
WidgetRef groups(tk::AnimationRef<double> first, tk::AnimationRef<double> second) {
  return tk::make<tk::Builder>([first, second](tk::BuildContext& context) -> WidgetRef {
    auto header = [](const QString& text) {
      return tk::make<tk::SliverToBoxAdapter>(tk::make<tk::Padding>(tk::EdgeInsets{12, 12, 12, 8}, tk::make<tk::Text>(text)));
    };
    // UnfoldSliver is told the full height of its content, 5 rows of 36, so 180. If the padding or
    // the box in groupRows changes without kRowHeight, this number no longer fits the rows.
    const double extent = kGroupRows * kRowHeight;
    // Captures by reference, which holds because it is called only within this build; the slivers
    // it returns own their copies of the animation.
    auto section = [&](tk::AnimationRef<double> motion) {
      return tk::make<UnfoldSliver>(std::move(motion), extent, groupDecoration(context), 8.0,
                                    tk::make<tk::SliverToBoxAdapter>(groupRows(kGroupRows)));
    };
    auto slivers = std::vector<WidgetRef>{header(QStringLiteral("First group")), section(first),
                                          header(QStringLiteral("Second group")), section(second),
                                          header(QStringLiteral("Below the groups"))};
    // The sliver list is captured by value because the scrollable calls this function later, after
    // the surrounding build has returned.
    auto view = tk::make<tk::Scrollable>([slivers](tk::BuildContext&, tk::ScrollPosition& p) -> WidgetRef {
      return tk::make<tk::Viewport>(&p, slivers);
    });
    return tk::make<tk::SizedBox>(300.0, 460.0, tk::ClipRect(view));
  });
}

// Unfolds or folds the first group on a press.
class UnfoldDemo final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class UnfoldDemoState final : public tk::State<UnfoldDemo> {
 public:
  void initState() override {
    _motion = std::make_shared<tk::AnimationController>(*this, 300ms);
    // Puts the motion at its far end, so the first group stands open when the page appears and the
    // first press folds it.
    _motion->setValue(1);
  }
  // Widgets from the last build share ownership of the controller, so it is stopped here instead
  // of being left to run until the last reference goes.
  void dispose() override { _motion->stop(); }
  WidgetRef build(tk::BuildContext&) override {
    auto toggle = tk::make<FilledButton>(
        [this] {
          // The direction is chosen from the status, not the value, so a press in mid-motion turns
          // it round. Completed or forward leads to reverse; dismissed or reverse leads to
          // forward. Two quick presses from the open state therefore start folding and then unfold
          // again.
          if (_motion->status() == tk::AnimationStatus::completed || _motion->status() == tk::AnimationStatus::forward)
            _motion->reverse();
          else
            _motion->forward();
        },
        tk::make<tk::Text>(QStringLiteral("Fold or unfold the first group")));
    // The press needs no setState: the controller itself is passed down as the animation, and the
    // status is read at the moment of the press. The second group gets a constant 1 and stays open
    // for comparison.
    auto column = tk::make<tk::Column>(
        std::vector<WidgetRef>{toggle, groups(_motion, tk::constantAnimation(1.0, tk::AnimationStatus::completed))});
    column->spacing = 12;
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return column;
  }

 private:
  std::shared_ptr<tk::AnimationController> _motion;
};

std::unique_ptr<tk::StateBase> UnfoldDemo::createState() const { return std::make_unique<UnfoldDemoState>(); }

WidgetRef deferredAndUnfolding() {
  using S = tk::AnimationStatus;
  // Each frozen state pairs a value with a status, because 0.7 on the way down is a different
  // moment from 0.7 on the way up. The percentages in the captions are typed by hand and have to
  // follow these values.
  auto held = tk::make<tk::Row>(std::vector<WidgetRef>{
      labelled(QStringLiteral("Unfolding, 35 %"), groups(tk::constantAnimation(0.35, S::forward),
                                                         tk::constantAnimation(0.0, S::dismissed))),
      labelled(QStringLiteral("Folding, 70 %"), groups(tk::constantAnimation(0.7, S::reverse),
                                                       tk::constantAnimation(1.0, S::completed)))});
  held->spacing = 24;
  held->crossAxisAlignment = tk::CrossAxisAlignment::start;
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{labelled(QStringLiteral("Deferred push"), deferredPush()),
                                                      labelled(QStringLiteral("Unfolding groups"), tk::make<UnfoldDemo>()),
                                                      held});
  row->spacing = 32;
  row->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return tk::make<tk::Padding>(tk::EdgeInsets::all(24), tk::make<tk::Align>(tk::Alignment::topLeft(), row));
}

}  // namespace

// The lambda defers the work: listing the pages builds no widgets, and each call of it makes a
// fresh tree.
std::vector<KitGalleryPage> deferredRoutePages() {
  return {{QStringLiteral("Deferred push and unfolding"), [] { return deferredAndUnfolding(); }}};
}

}  // namespace tavik::gallery
