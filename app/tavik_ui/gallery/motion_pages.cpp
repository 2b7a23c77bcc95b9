/*
 * Builds the gallery's pages of transitions, progress feedback, small charts and a dragged row.
 * The transition pages go through stepper(), which counts taps and rebuilds its content from the
 * count, so each of them is a plain function from a step to widgets. The other pages ignore taps
 * and lay out fixed samples, in places beside a still copy wrapped by withoutAnimations().
 * motionPages() only lists the page functions; none of them runs until the gallery calls it.
 */
#include "app/tavik_ui/gallery/pages.h"

#include "app/tavik_ui/charts/line_chart.h"
#include "app/tavik_ui/drag/proxy_decorator.h"
#include "app/tavik_ui/motion/animated_entries.h"
#include "app/tavik_ui/motion/animated_visibility.h"
#include "app/tavik_ui/motion/fade_through.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/progress/loading.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"

#include <cmath>

namespace {

using tk::make;
using tk::WidgetRef;

const QColor kColors[] = {QColor(0x65, 0x55, 0x8F), QColor(0x2E, 0x7D, 0x6B), QColor(0xB3, 0x5C, 0x2E), QColor(0x3A, 0x62, 0xA8)};

// Colours repeat after four, so swatch 4 looks like swatch 0 and only a key tells them apart. i
// must not be negative, because the remainder indexes the array.
WidgetRef swatch(int i, double height = 40, tk::KeyRef key = nullptr) {
  return make<tk::SizedBox>(std::nullopt, height, tk::ColoredBox(kColors[i % 4]), std::move(key));
}

WidgetRef padded(WidgetRef child) { return make<tk::Padding>(tk::EdgeInsets::all(16), std::move(child)); }

WidgetRef column(std::vector<WidgetRef> children) {
  auto c = make<tk::Column>(std::move(children));
  c->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  c->spacing = 16;
  return padded(c);
}

// Changes one flag in a copy of the surrounding media data, so the other settings still reach the
// child. The Builder supplies the context at the place where the child sits; with no MediaQuery
// above it, default data is used.
WidgetRef withoutAnimations(WidgetRef child) {
  return make<tk::Builder>([child](tk::BuildContext& context) -> WidgetRef {
    tk::MediaQueryData data = tk::MediaQuery::maybeOf(context) ? tk::MediaQuery::of(context) : tk::MediaQueryData{};
    data.disableAnimations = true;
    return make<tk::MediaQuery>(data, child);
  });
}

// A page that moves one step on every tap, so its transitions can be watched.
WidgetRef stepper(std::function<WidgetRef(int step)> build) {
  // The counter sits behind a shared pointer because the builder and the tap handler need the same
  // int, and the handler runs after the build has returned. Each call of stepper() makes a new
  // counter, so a page built afresh starts at step 0.
  return make<tk::StatefulBuilder>([build, step = std::make_shared<int>(0)](tk::BuildContext&, const tk::StatefulBuilder::SetState& setState) -> WidgetRef {
    auto tap = make<tk::GestureDetector>(build(*step));
    // The handler copies setState, as it outlives the reference passed to the builder. The step is
    // raised inside setState so that the rebuild reads the new number.
    tap->onTap = [setState, step] { setState([step] { ++*step; }); };
    return tap;
  });
}

WidgetRef entriesPage() {
  return stepper([](int step) -> WidgetRef {
    std::vector<WidgetRef> rows;
    // The step is read as a bit mask in which bit k - 1 hides swatch k. Step 5, binary 101, hides
    // swatches 1 and 3; step 16 shows all five again, since only four bits are read. One tap can
    // mix entries and exits: from step 3 to 4, swatches 1 and 2 return while 3 leaves. Swatch 0
    // stays, and testing it first keeps the shift from getting -1.
    for (int k = 0; k < 5; ++k)
      if (k == 0 || ((step >> (k - 1)) & 1) == 0) rows.push_back(swatch(k, 36, tk::valueKey(k)));
    return column({make<tavik::AnimatedEntries>(rows, true)});
  });
}

WidgetRef switchersPage() {
  return stepper([](int step) -> WidgetRef {
    const int i = step % 4;
    // The boxes share one type and size, so the key marks a new step's box as a different child
    // rather than the old one recoloured.
    auto box = [](int j) { return make<tk::SizedBox>(120.0, 60.0, tk::ColoredBox(kColors[j]), tk::valueKey(j)); };
    return column({
        make<tk::SizedBox>(std::nullopt, 80.0, make<tavik::FadeThroughBox>(box(i))),
        make<tk::SizedBox>(std::nullopt, 80.0, make<tavik::FadeBox>(box(i))),
        make<tk::SizedBox>(std::nullopt, 80.0, make<tavik::FadeScaleBox>(box(i))),
    });
  });
}

WidgetRef visibilityPage() {
  // Both parts start visible and change on the same tap, hiding on odd steps. The Expanded area
  // takes up the width and height they give back.
  return stepper([](int step) -> WidgetRef {
    auto row = make<tk::Row>(std::vector<WidgetRef>{
        make<tavik::AnimatedVisibility>(step % 2 == 0, tavik::_VisibilityMotion::sidebar,
                                        make<tk::SizedBox>(80.0, 200.0, tk::ColoredBox(kColors[0]))),
        make<tk::Expanded>(make<tk::Column>(std::vector<WidgetRef>{
            make<tk::Expanded>(tk::ColoredBox(QColor(0xEE, 0xEE, 0xF2))),
            make<tavik::AnimatedVisibility>(step % 2 == 0, tavik::_VisibilityMotion::bottomNavigation,
                                            make<tk::SizedBox>(std::nullopt, 56.0, tk::ColoredBox(kColors[1]))),
        })),
    });
    // The fixed height gives the inner column a limit, which its Expanded child needs to share out
    // the space.
    return make<tk::SizedBox>(std::nullopt, 200.0, row);
  });
}

WidgetRef indicatorsPage() {
  auto smalls = make<tk::Row>(std::vector<WidgetRef>{
      make<tavik::ActivityIndicator>(13.5), make<tavik::ActivityIndicator>(24.0), make<tavik::ActivityIndicator>(36.0),
      withoutAnimations(make<tavik::ActivityIndicator>(24.0))});
  smalls->spacing = 16;
  auto larges = make<tk::Row>(std::vector<WidgetRef>{make<tavik::ActivityIndicator>(std::nullopt, std::nullopt, true),
                                                     withoutAnimations(make<tavik::ActivityIndicator>(std::nullopt, std::nullopt, true))});
  larges->spacing = 16;
  return column({smalls, larges});
}

WidgetRef loadingPage() {
  // The three progress values cover an empty bar, a partly filled one and a value beyond 1.
  return column({
      make<tavik::LoadingBar>(true),
      withoutAnimations(make<tavik::LoadingBar>(true)),
      make<tavik::LinearProgressIndicator>(0.0, QColor(0xE0, 0xE0, 0xE6)),
      make<tavik::LinearProgressIndicator>(0.4, QColor(0xE0, 0xE0, 0xE6)),
      make<tavik::LinearProgressIndicator>(1.3, QColor(0xE0, 0xE0, 0xE6)),
      make<tk::Row>(std::vector<WidgetRef>{make<tavik::SkeletonPill>(120.0, 14.0), make<tk::SizedBox>(16.0, 0.0),
                                           withoutAnimations(make<tavik::SkeletonPill>(80.0, 14.0))}),
  });
}

// Adds a fast and a slow sine and cuts negative sums to 0, so the samples stay between 0 and
// 60000. With phase 0, sample 5 is about 46800, while sample 15 would be about -21800 and becomes
// 0.
std::vector<double> wave(int n, double phase) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(std::max(0.0, 40000 * std::sin(0.3 * i + phase) + 20000 * std::sin(0.07 * i)));
  return v;
}

WidgetRef chartsPage() {
  // The samples include edge cases: a chart without points, a segment of 1 beside 1000, and a bar
  // whose values, 0 and -5, add up to nothing positive.
  return column({
      make<tk::SizedBox>(std::nullopt, 80.0, make<tavik::LineChart>(wave(30, 0), 30, 30, 8192, kColors[0])),
      make<tk::SizedBox>(std::nullopt, 80.0, make<tavik::LineChart>(std::vector<double>{}, 0, 30, 8192, kColors[1])),
      make<tavik::ProportionBar>(std::vector<tavik::ProportionSegment>{{kColors[0], 300}, {kColors[1], 700}}),
      make<tavik::ProportionBar>(std::vector<tavik::ProportionSegment>{{kColors[0], 1}, {kColors[1], 1000}}),
      make<tavik::ProportionBar>(std::vector<tavik::ProportionSegment>{{kColors[0], 0}, {kColors[1], -5}}),
  });
}

// The same swatch appears plain, halfway into the drag decoration and fully decorated. The
// animations are constant, so the stages hold still side by side.
WidgetRef dragPage() {
  return column({
      swatch(2, 48),
      tavik::commonProxyDecorator(swatch(2, 48), tk::constantAnimation(0.5)),
      tavik::commonProxyDecorator(swatch(2, 48), tk::kAlwaysComplete()),
  });
}

}  // namespace

namespace tavik::gallery {

std::vector<KitGalleryPage> motionPages() {
  return {
      {QStringLiteral("Entry transitions"), entriesPage},
      {QStringLiteral("Fade switchers"), switchersPage},
      {QStringLiteral("Animated visibility"), visibilityPage},
      {QStringLiteral("Activity indicators"), indicatorsPage},
      {QStringLiteral("Loading bars and skeletons"), loadingPage},
      {QStringLiteral("Small charts"), chartsPage},
      {QStringLiteral("Dragged item"), dragPage},
  };
}

}  // namespace tavik::gallery
