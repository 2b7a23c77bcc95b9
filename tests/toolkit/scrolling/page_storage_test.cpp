/*
 * Scrolls a list, swaps it for an empty page, builds a list again and checks where the new one
 * starts. Two lambdas assemble the tree for a table of cases, varying the key, the storage above
 * the list and the controller's keep flag. The second list gets a new controller, so an offset of
 * 500 can only have come through the bucket. The last test calls the bucket directly, with no
 * widgets.
 */
#include "toolkit/widgets/page_storage.h"

#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

KeyRef keyOf(const char* text) { return std::make_shared<ValueKey<QString>>(QString(text)); }

// A list scrolled to 500 goes (another page is shown) and a list is built again.
TEST(PageStorageTest, AListBuiltAgainUnderTheSameKeyTakesBackItsOffset) {
  struct Case {
    const char* name;
    bool storage;
    const char* keyBefore;
    const char* keyAfter;
    bool keep;
    double restored;
  };
  const Case cases[] = {
      {"same key", true, "proxies_list", "proxies_list", true, 500},
      {"another key", true, "proxies_list", "other", true, 0},
      {"no key", true, nullptr, nullptr, true, 0},
      {"controller keeps nothing", true, "proxies_list", "proxies_list", false, 0},
      {"no storage above", false, "proxies_list", "proxies_list", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester tester(QSizeF(400, 600));
    auto bucket = std::make_shared<PageStorageBucket>();
    auto page = [&](WidgetRef child) -> WidgetRef { return c.storage ? make<PageStorage>(bucket, child) : child; };
    auto list = [&](const char* key, const ScrollControllerRef& controller) {
      auto view = make<ListView>([](BuildContext&, int) -> WidgetRef { return make<SizedBox>(std::nullopt, 50.0); }, 1000,
                                 50.0, 64.0, controller);
      static_cast<ListView&>(*view).storageKey = key ? keyOf(key) : nullptr;
      return view;
    };
    auto first = std::make_shared<ScrollController>(0, c.keep);
    tester.pumpWidget(page(list(c.keyBefore, first)));
    first->jumpTo(500);
    tester.pump();
    // The bare box takes the first list out of the tree, so the next pump builds a new list
    // instead of updating the old one.
    tester.pumpWidget(page(make<SizedBox>(std::nullopt, std::nullopt)));
    auto second = std::make_shared<ScrollController>(0, c.keep);
    tester.pumpWidget(page(list(c.keyAfter, second)));
    EXPECT_DOUBLE_EQ(second->offset(), c.restored);
    // what is shown is where the offset says
    auto* sliver = tester.findWidget<SliverList>();
    auto& render = static_cast<RenderSliverList&>(*sliver->renderObject());
    // Rows are 50 high, so offset 500 puts row 500 / 50 = 10 at the top of the view, and offset 0
    // puts row 0 there. at() throws if that row was not built.
    EXPECT_DOUBLE_EQ(render.children().at(int(c.restored / 50))->localToGlobal({0, 0}).y(), 0);
  }
}

TEST(PageStorageTest, TheBucketComparesKeysByValueAndOverwrites) {
  PageStorageBucket bucket;
  // keyOf makes a new object on each call, so the two writes share one entry only because keys
  // compare by value.
  bucket.write(keyOf("a"), 1.0);
  bucket.write(keyOf("a"), 2.0);
  // A write under a null key is dropped: the size stays 1 and reading null gives an invalid value.
  bucket.write(nullptr, 3.0);
  EXPECT_EQ(bucket.read(keyOf("a")).toDouble(), 2.0);
  EXPECT_FALSE(bucket.read(keyOf("b")).isValid());
  EXPECT_FALSE(bucket.read(nullptr).isValid());
  EXPECT_EQ(bucket.size(), 1u);
}

}  // namespace
