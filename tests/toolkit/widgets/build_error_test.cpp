/*
 * Makes one build step at a time throw over live content, then checks that the error is reported,
 * the neighbours stay and the next good build brings the content back. A phase number drives it:
 * the helper pump hands it to a Scope and to the widget under test, which throws in phase 1.
 * BuildErrorFixture collects the reported errors, and keyed boxes show which parts of the tree are
 * present.
 */
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/build_error.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tk;

namespace {

// Built content that a step may refuse: phase 1 throws, phases 0 and 2 build a keyed box.
WidgetRef content() {
  return make<Column>(std::vector<WidgetRef>{make<SizedBox>(50.0, 20.0, nullptr, valueKey("content")),
                                             make<SizedBox>(50.0, 20.0)});
}
void boom() { throw std::runtime_error("boom"); }

// Hands the phase down by inheritance, so that a change of it reaches didChangeDependencies in a
// dependent state: 0 to 1 notifies, an equal phase does not.
class Scope final : public InheritedWidget {
 public:
  Scope(int phase, WidgetRef child) : InheritedWidget(std::move(child)), phase(phase) {}
  int phase;
  bool updateShouldNotify(const InheritedWidget& old) const override { return static_cast<const Scope&>(old).phase != phase; }
};

enum class Step { initState, didChangeDependencies, didUpdateWidget, build };

class Hooked final : public StatefulWidget {
 public:
  Hooked(Step step, int phase, KeyRef key = nullptr) : StatefulWidget(std::move(key)), step(step), phase(phase) {}
  Step step;
  int phase;
  std::unique_ptr<StateBase> createState() const override;
};

class HookedState final : public State<Hooked> {
 public:
  void initState() override {
    if (widget().step == Step::initState && widget().phase == 1) boom();
  }
  void didChangeDependencies() override {
    // Reading through the context registers the dependency that makes this hook run again when the
    // phase changes. A Scope must be above, as the result is dereferenced at once.
    const int phase = context().dependOnInheritedWidgetOfExactType<Scope>()->phase;
    if (widget().step == Step::didChangeDependencies && phase == 1) boom();
  }
  void didUpdateWidget(const Widget&) override {
    if (widget().step == Step::didUpdateWidget && widget().phase == 1) boom();
  }
  WidgetRef build(BuildContext&) override {
    if (widget().step == Step::build && widget().phase == 1) boom();
    return content();
  }
};

std::unique_ptr<StateBase> Hooked::createState() const { return std::make_unique<HookedState>(); }

struct BuildErrorFixture {
  ViewTester tester{QSizeF(300, 400)};
  std::vector<BuildError> errors;
  // The handler captures this, so the fixture must stay where it was built. The destructor
  // restores the previous handler before the members are destroyed, so nothing is pushed into a
  // dead vector.
  BuildErrorHandler previous = setBuildErrorHandler([this](const BuildError& e) { errors.push_back(e); });
  ~BuildErrorFixture() { setBuildErrorHandler(previous); }
  bool shows(const char* key) { return tester.renderBoxOf(valueKey(key)) != nullptr; }
};

TEST(BuildErrorTest, AFailingBuildStepLeavesTheTreeWholeAndShowsAPlaceholder) {
  struct Case {
    const char* name;
    std::function<WidgetRef(int phase)> make;
    // Whether the placeholder takes the content's place (after a failed hook of a state that
    // was set up, the build still runs).
    bool replaced = true;
  };
  const std::vector<Case> cases{
      {"stateless build",
       [](int phase) { return tk::make<Builder>([phase](BuildContext&) { if (phase == 1) boom(); return content(); }); }},
      // A new key each phase mounts a new state.
      {"initState", [](int phase) { return tk::make<Hooked>(Step::initState, phase, valueKey(phase)); }},
      {"didChangeDependencies", [](int phase) { return tk::make<Hooked>(Step::didChangeDependencies, phase); }, false},
      {"didUpdateWidget", [](int phase) { return tk::make<Hooked>(Step::didUpdateWidget, phase); }, false},
      {"state build", [](int phase) { return tk::make<Hooked>(Step::build, phase); }},
      {"layout builder",
       [](int phase) {
         return tk::make<LayoutBuilder>([phase](BuildContext&, const BoxConstraints&) { if (phase == 1) boom(); return content(); });
       }},
      {"lazy list item",
       [](int phase) {
         // The fixed box gives the list a finite viewport inside the Column. Only item 0 throws.
         return tk::make<SizedBox>(200.0, 100.0, tk::make<ListView>([phase](BuildContext&, int i) {
           if (phase == 1 && i == 0) boom();
           return i == 0 ? content() : tk::make<SizedBox>(std::nullopt, 30.0);
         }, 10));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildErrorFixture f;
    auto pump = [&](int phase) {
      f.tester.pumpWidget(make<Scope>(phase, make<Align>(Alignment::topLeft(), make<Column>(std::vector<WidgetRef>{
          make<SizedBox>(10.0, 10.0, nullptr, valueKey("before")), c.make(phase),
          make<SizedBox>(10.0, 10.0, nullptr, valueKey("after"))}))));
    };
    // Built fine, then failing over live content (its old subtree must be torn down in
    // order), then fine again.
    pump(0);
    EXPECT_TRUE(f.shows("content"));
    EXPECT_TRUE(f.errors.empty());
    pump(1);
    ASSERT_FALSE(f.errors.empty());
    EXPECT_EQ(f.errors.front().message, QStringLiteral("boom"));
    // When didUpdateWidget throws, build still returns the content, so error and content appear
    // together; when build itself throws, the content is gone.
    EXPECT_EQ(f.shows("content"), !c.replaced);
    EXPECT_TRUE(f.shows("before"));
    EXPECT_TRUE(f.shows("after"));
    f.errors.clear();
    pump(2);
    EXPECT_TRUE(f.errors.empty());
    EXPECT_TRUE(f.shows("content"));
    // Failing on the first build too (an update has no first build).
    f.tester.pumpWidget(make<SizedBox>(1.0, 1.0));
    pump(1);
    // The vector was found empty before this mount, so it needs no clearing. Both sides are
    // booleans: didUpdateWidget needs true == true, no error, and the other six cases need false
    // == false, at least one error.
    EXPECT_EQ(f.errors.empty(), std::string(c.name) == "didUpdateWidget");
    EXPECT_TRUE(f.shows("after"));
  }
}

TEST(BuildErrorTest, AnExceptionOfAnyTypeIsReported) {
  BuildErrorFixture f;
  // An int has no what(), so the message can't come from the exception and is only checked for
  // being non-empty. The return type is spelled out because a body that only throws would deduce
  // void.
  f.tester.pumpWidget(make<Builder>([](BuildContext&) -> WidgetRef { throw 42; }));
  ASSERT_EQ(f.errors.size(), 1u);
  EXPECT_TRUE(f.errors[0].widget.contains(QStringLiteral("Builder")));
  EXPECT_FALSE(f.errors[0].message.isEmpty());
}

}  // namespace
