#include "gallery_navigation.h"

#include "gallery_scene.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/text.h"

using namespace tk;

namespace gallery {

namespace {

constexpr int kRows = 10000;

WidgetRef label(const QString& text, double size = 14) {
  TextStyle s;
  s.fontSize = size;
  s.color = QColor(30, 30, 40);
  return make<Text>(text, s);
}

WidgetRef row(int i) {
  // Every seventh row is taller, so the list measures rows that differ from its estimate.
  const double height = i % 7 == 0 ? 72 : 44;
  return make<SizedBox>(std::nullopt, height,
                        make<Padding>(EdgeInsets::symmetric(8, 2),
                                      ColoredBox(QColor::fromHsv(i * 11 % 360, 40, 250),
                                                 make<Align>(Alignment::centerLeft(),
                                                             make<Padding>(EdgeInsets::symmetric(10, 0),
                                                                           label(QStringLiteral("Row %1").arg(i)))))));
}

class DemoHome final : public StatefulWidget {
 public:
  explicit DemoHome(bool demo) : demo(demo) {}
  bool demo;
  std::unique_ptr<StateBase> createState() const override;
};

class DemoHomeState final : public State<DemoHome> {
 public:
  void initState() override {
    if (!widget().demo) return;
    _timers.push_back(Scheduler::instance().startTimer(1500ms, [this] {
      if (mounted()) GalleryNavigation::pushDetail(Navigator::of(context()), 42);
    }));
    _timers.push_back(Scheduler::instance().startTimer(3000ms, [this] {
      if (mounted()) GalleryNavigation::showDialog(Navigator::of(context()));
    }));
  }
  void dispose() override {
    for (auto t : _timers) Scheduler::instance().cancelTimer(t);
  }
  WidgetRef build(BuildContext&) override {
    auto list = make<ListView>([](BuildContext&, int i) { return row(i); }, kRows, std::nullopt, 48.0, nullptr, nullptr,
                               AxisDirection::down, GalleryNavigation::list());
    return make<Row>(std::vector<WidgetRef>{make<Expanded>(galleryScene()), make<SizedBox>(320.0, std::nullopt, list)});
  }

 private:
  std::vector<TimerId> _timers;
};

std::unique_ptr<StateBase> DemoHome::createState() const { return std::make_unique<DemoHomeState>(); }

}  // namespace

KeyRef GalleryNavigation::list() {
  static KeyRef k = valueKey("gallery-list");
  return k;
}
KeyRef GalleryNavigation::detail() {
  static KeyRef k = valueKey("gallery-detail");
  return k;
}
KeyRef GalleryNavigation::dialog() {
  static KeyRef k = valueKey("gallery-dialog");
  return k;
}

void GalleryNavigation::pushDetail(NavigatorState& navigator, int index) {
  navigator.push(std::make_shared<PageRoute>(
      [index](BuildContext&) -> WidgetRef {
        return ColoredBox(QColor(245, 245, 250),
                          make<Center>(make<KeyedSubtree>(label(QStringLiteral("Row %1").arg(index), 28), detail())));
      },
      QStringLiteral("detail")));
}

void GalleryNavigation::showDialog(NavigatorState& navigator) {
  auto route = std::make_shared<ModalDialogRoute>(
      [](BuildContext&) -> WidgetRef {
        return make<Center>(make<KeyedSubtree>(
            make<SizedBox>(300.0, 160.0, ColoredBox(QColor(255, 255, 255), make<Center>(label(QStringLiteral("A modal route"))))),
            dialog()));
      },
      QStringLiteral("dialog"));
  navigator.push(route);
}

WidgetRef galleryWithNavigation(bool demo) {
  auto home = std::make_shared<PageRoute>([demo](BuildContext&) -> WidgetRef { return make<DemoHome>(demo); },
                                          QStringLiteral("home"));
  return make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{home});
}

}  // namespace gallery
