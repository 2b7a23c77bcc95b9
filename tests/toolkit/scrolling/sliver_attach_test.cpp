#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/sliver_lanes.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace tk;

namespace {

// What the boxes of one pump did, by their number.
struct Visits {
  std::map<int, int> attaches, detaches;
  int calls = 0;  // notifications that reached a box
};

// A box that listens to a notifier while attached, registering in attach and leaving in
// detach, as the kit's highlight-following boxes do.
class RenderListeningBox final : public RenderBox {
 public:
  RenderListeningBox(int number, Visits& visits, ChangeNotifier& notifier)
      : _number(number), _visits(visits), _notifier(notifier) {}
  void attach(PipelineOwner* owner) override {
    RenderBox::attach(owner);
    ++_visits.attaches[_number];
    _id = _notifier.addListener([this] { ++_visits.calls; });
  }
  void detach() override {
    ++_visits.detaches[_number];
    _notifier.removeListener(_id);
    RenderBox::detach();
  }

 protected:
  void performLayout() override { setSize(boxConstraints().constrain(QSizeF(100, 40))); }

 private:
  int _number;
  Visits& _visits;
  ChangeNotifier& _notifier;
  ListenerId _id = 0;
};

class ListeningBox final : public LeafRenderObjectWidget {
 public:
  ListeningBox(int number, Visits& visits, ChangeNotifier& notifier)
      : number(number), visits(visits), notifier(notifier) {}
  int number;
  Visits& visits;
  ChangeNotifier& notifier;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderListeningBox>(number, visits, notifier);
  }
};

using Content = std::function<WidgetRef(Visits&, ChangeNotifier&)>;

WidgetRef inViewport(std::vector<WidgetRef> slivers) {
  return make<Scrollable>([slivers](BuildContext&, ScrollPosition& p) -> WidgetRef {
    return make<Viewport>(&p, slivers);
  });
}

// Each kind of sliver that holds children, with three listening boxes below it, shown and then
// moved to another parent (its render objects detached and attached again, as a route's content
// is when a sheet over it opens or closes).
TEST(SliverChildren, AreAttachedOnceAndLeaveNoListenerBehind) {
  struct Case {
    const char* name;
    Content content;
  };
  const Case cases[] = {
      {"lazy list",
       [](Visits& v, ChangeNotifier& n) -> WidgetRef {
         return make<ListView>([&v, &n](BuildContext&, int i) -> WidgetRef { return make<ListeningBox>(i, v, n); }, 3);
       }},
      {"box adapters and a pinned header",
       [](Visits& v, ChangeNotifier& n) {
         return inViewport({make<SliverPinnedHeader>(make<ListeningBox>(0, v, n)),
                            make<SliverToBoxAdapter>(make<ListeningBox>(1, v, n)),
                            make<SliverToBoxAdapter>(make<ListeningBox>(2, v, n))});
       }},
      {"lanes",
       [](Visits& v, ChangeNotifier& n) {
         return inViewport({make<SliverLanes>(
             std::vector<std::vector<WidgetRef>>{{make<SliverToBoxAdapter>(make<ListeningBox>(0, v, n)),
                                                  make<SliverToBoxAdapter>(make<ListeningBox>(1, v, n))},
                                                 {make<SliverToBoxAdapter>(make<ListeningBox>(2, v, n))}},
             10.0)});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Visits visits;
    ChangeNotifier notifier;
    ViewTester tester{QSizeF(400, 600)};
    const WidgetRef content = make<KeyedSubtree>(c.content(visits, notifier), makeGlobalKey());
    tester.pumpWidget(make<Padding>(EdgeInsets{}, content));
    tester.pumpWidget(make<Padding>(EdgeInsets{}, make<Padding>(EdgeInsets{}, content)));
    ASSERT_EQ(visits.attaches.size(), 3u);
    for (const auto& [number, count] : visits.attaches) {
      EXPECT_EQ(count, 2) << "box " << number;  // once where it was built, once where it moved
      EXPECT_EQ(visits.detaches[number], 1) << "box " << number;
    }
    EXPECT_EQ(notifier.listenerCount(), 3);

    // The boxes go with their list; a notification afterwards reaches none of them.
    tester.pumpWidget(make<SizedBox>(10.0, 10.0));
    EXPECT_EQ(visits.detaches, visits.attaches);
    EXPECT_EQ(notifier.listenerCount(), 0);
    notifier.notifyListeners();
    EXPECT_EQ(visits.calls, 0);
  }
}

}  // namespace
