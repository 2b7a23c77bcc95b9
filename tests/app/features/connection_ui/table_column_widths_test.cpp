// A table view's column widths: read once from the app settings, changed by drags in the view
// alone, stored on save, cleared on reset, and never disturbing other tables' entries.
#include <gtest/gtest.h>

#include "app/features/connection/ui/table_column_widths.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

using Widths = OrderedMap<QString, OrderedMap<QString, double>>;

// Smallest widget that can host the mixin: its build draws an empty box, so the tests drive the
// state directly instead of through a rendered table.
class _WidthsProbe final : public tk::StatefulWidget {
 public:
  explicit _WidthsProbe(QString id) : id(std::move(id)) {}
  QString id;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _WidthsProbeState final : public TableColumnWidthsMixin<tk::State<_WidthsProbe>> {
 public:
  // Read through the current widget and not copied, so pumping a probe with another id gives the
  // same state a different table.
  QString tableId() const override { return widget().id; }
  tk::WidgetRef build(tk::BuildContext&) override {
    // Lets a test see that a drag caused a rebuild, which the empty box could not show.
    ++builds;
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
  int builds = 0;
};

std::unique_ptr<tk::StateBase> _WidthsProbe::createState() const { return std::make_unique<_WidthsProbeState>(); }

const QList<tavik::TableColumn> kColumns{{"time", 80}, {"host", std::nullopt, 1}, {"rule", 120}};

// The app's container, fresh for each test.
struct FreshContainer {
  FreshContainer() { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  ~FreshContainer() { globalState().setContainer(nullptr); }
};

struct WidthsFixture : ::testing::Test {
  // Must stay the first member: container below binds to what this installs, and as members are
  // destroyed in reverse order the tester goes before the container does.
  FreshContainer fresh;
  tk::ViewTester tester{QSizeF(200, 100)};
  ProviderContainer& container = globalState().container();
  int writes = 0;

  WidthsFixture() {
    setStored({{"dashboard.connections", {{"rule", 180.5}}}, {"dashboard.dns", {{"name", 200}}}});
  }
  ~WidthsFixture() override {
    // Runs before any member is destroyed, so the probe is replaced while the container is still
    // there.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
  void setStored(const Widths& widths) {
    container.notifier(appSettingProvider).update([&](AppSettingProps p) {
      // Replaces the whole map, so an entry left out of widths is gone from the settings; the
      // other settings pass through p unchanged.
      p.tableColumnWidths = widths;
      return p;
    });
  }
  Widths stored() { return container.read(appSettingProvider).tableColumnWidths; }
  _WidthsProbeState& show(const QString& id) {
    tester.pumpWidget(tk::make<_WidthsProbe>(id));
    return *tester.findState<_WidthsProbeState>();
  }
};

TEST_F(WidthsFixture, ReadOnceFromTheSettings) {
  _WidthsProbeState& view = show("dashboard.connections");
  EXPECT_EQ(view.columnWidths(), (tavik::TableWidths{{"rule", 180.5}}));
  // The stored width drops from 180.5 to 90 while the view is mounted, so a view that read the
  // settings on every call would fail the next check.
  setStored({{"dashboard.connections", {{"rule", 90}}}});
  EXPECT_EQ(view.columnWidths(), (tavik::TableWidths{{"rule", 180.5}})) << "a view already showing keeps its widths";
  EXPECT_TRUE(show("dashboard.requests").columnWidths().isEmpty()) << "the same view given a table without an entry";
}

TEST_F(WidthsFixture, ADragChangesTheViewAndOnlyASaveStoresIt) {
  _WidthsProbeState& view = show("dashboard.requests");
  // Taken after the first build, so only builds caused by the drag count.
  const int before = view.builds;
  // The second argument gives the widths as laid out, needed because host has none of its own.
  // Dragging column 0 by 30 makes time 80 + 30 = 110 and takes the same 30 from its neighbour,
  // host 100 - 30 = 70. The total stays the same, and rule, untouched, gets no entry.
  view.resizeColumn(kColumns, {80, 100, 120}, 0, 30);
  tester.pump();
  EXPECT_EQ(view.columnWidths(), (tavik::TableWidths{{"time", 110}, {"host", 70}}));
  EXPECT_GT(view.builds, before);
  EXPECT_FALSE(stored().contains("dashboard.requests")) << "nothing stored during a drag";

  view.saveColumnWidths();
  const Widths after = stored();
  EXPECT_EQ(after.value("dashboard.requests"), (OrderedMap<QString, double>{{"host", 70}, {"time", 110}}));
  EXPECT_EQ(after.value("dashboard.connections"), (OrderedMap<QString, double>{{"rule", 180.5}}));
  EXPECT_EQ(after.value("dashboard.dns"), (OrderedMap<QString, double>{{"name", 200}}));
}

TEST_F(WidthsFixture, AResetRemovesOnlyThisTablesEntryAndAnUnchangedSaveWritesNothing) {
  _WidthsProbeState& view = show("dashboard.connections");
  // Listening starts after the fixture has stored its widths and the view is mounted, so writes
  // counts only what the save and the reset cause.
  auto subscription = container.listen(appSettingProvider, [this](const auto&, const auto&) { ++writes; });
  view.saveColumnWidths();
  EXPECT_EQ(writes, 0) << "same widths: the settings stay as they were";

  // No save follows: the reset itself must store the removal, as exactly one change.
  view.resetColumnWidths();
  tester.pump();
  EXPECT_TRUE(view.columnWidths().isEmpty());
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(stored().contains("dashboard.connections"));
  EXPECT_EQ(stored().value("dashboard.dns"), (OrderedMap<QString, double>{{"name", 200}}));
}

}  // namespace
}  // namespace ov
