// The outbound address's quality sheet over an empty home page, its lookup answered at once: its
// content starts below the sheet's bar in the bottom sheet of a narrow window and in the sheet of
// a wide one.

#include <gtest/gtest.h>

#include "app/features/ip_quality/ui/ip_quality_sheet.h"
#include "app/providers/probes/ip_quality.h"
#include "app/tavik_ui/lists/list_header.h"
#include "tests/app/common/form/bar_placement.h"
#include "tests/app/common/form/form_view_fixture.h"
#include "toolkit/widgets/text.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// The override and the opened sheet share this address; a sheet opened for another one would miss
// the canned answer.
const QString kQualitySheetIp = u"203.0.113.7"_s;

class IpQualitySheetTest : public FormViewTest {
 protected:
  void SetUp() override {
    FormViewTest::SetUp();
    IpQuality quality;
    quality.ip = kQualitySheetIp;
    quality.organization = u"Example Net"_s;
    quality.asn = 64500;
    // Installed after the base set-up so that this container is the one the test body uses. The
    // lambda copies `quality` because the lookup runs after this local is gone.
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        ipQualityProvider(kQualitySheetIp).overrideWith([quality](Ref&) -> QCoro::Task<IpQuality> { co_return quality; })}));
  }
  // Matches the whole string exactly, so a text that merely contains it is passed over; null when
  // nothing matches.
  tk::Element* textReading(const QString& text) {
    return tester.find([&](tk::Element& e) {
      const auto* t = dynamic_cast<const tk::Text*>(&e.widget());
      return t && t->data == text;
    });
  }
};

TEST_F(IpQualitySheetTest, ItsFirstLinesClearTheBar) {
  for (const double width : {400.0, 1000.0}) {
    SCOPED_TRACE(width);
    // Starts from the current media data so that only the size changes, and sets it before the
    // sheet opens: 400 gives the bottom sheet, 1000 the wide one.
    tk::MediaQueryData media = tester.mediaData();
    media.size = QSizeF(width, 800);
    tester.setMediaData(media);
    showHome();
    showIpQualitySheet(context(), kQualitySheetIp);
    tester.pumpAndSettle();
    ASSERT_TRUE(find(u"Example Net"_s)) << "the lookup's answer shows: " << describe();
    const BarPlacement tip = barPlacementOf(textReading(u"Relies on a third-party API; for reference only"_s));
    // With a bar bottom of 0 the next check would hold for a tip at the very top, proving nothing.
    ASSERT_GT(tip.barBottom, 0) << describe();
    EXPECT_GE(tip.top, tip.barBottom) << "the tip leads, below the bar";
    const BarPlacement title = barPlacementOf(
        tester.find([](tk::Element& e) { return dynamic_cast<const tavik::ListHeader*>(&e.widget()) != nullptr; }));
    EXPECT_GT(title.top, tip.top) << "\"Basic info\" follows it";
    // Closes the sheet and lets it settle, so the 1000 pass cannot find the texts of the 400 pass.
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pop();
    tester.pumpAndSettle();
  }
}

}  // namespace
}  // namespace ov::testing
