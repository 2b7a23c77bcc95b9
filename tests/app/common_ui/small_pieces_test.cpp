#include "app/common/ui/small_pieces.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

TEST(DelayColor, FailuresAreErrorsAndSlowDelaysWarnings) {
  const tavik::ColorScheme scheme = tavik::ThemeData::create({.brightness = tk::Brightness::light})->colorScheme;
  const QColor success = tavik::ColorSchemeExtension::success(scheme), warning = tavik::ColorSchemeExtension::warning(scheme);
  const std::pair<int, QColor> cases[] = {{-1, scheme.error}, {0, success}, {599, success}, {600, warning}, {5000, warning}};
  for (const auto& [delay, colour] : cases) EXPECT_EQ(DelayColorScheme::delayColor(scheme, delay), colour) << delay;
}

// Counts its builds and reads the id.
class IdReader final : public tk::StatelessWidget {
 public:
  explicit IdReader(int* builds, std::optional<qint64>* seen) : builds(builds), seen(seen) {}
  int* builds;
  std::optional<qint64>* seen;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    ++*builds;
    *seen = ProfileIdProvider::of(context);
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
};

TEST(ProfileIdProvider, DependantsRebuildOnlyWhenTheIdChanges) {
  tk::ViewTester tester;
  int builds = 0;
  std::optional<qint64> seen;
  // One reader instance: only the scope's notification rebuilds it.
  auto reader = tk::make<IdReader>(&builds, &seen);
  tester.pumpWidget(reader);
  EXPECT_EQ(seen, std::nullopt);
  for (const auto& [id, expectedBuilds] : {std::pair<qint64, int>{7, 2}, {7, 2}, {8, 3}}) {
    tester.pumpWidget(tk::make<ProfileIdProvider>(id, reader));
    EXPECT_EQ(seen, std::optional<qint64>(id));
    EXPECT_EQ(builds, expectedBuilds) << id;
  }
}

}  // namespace
}  // namespace ov::testing
