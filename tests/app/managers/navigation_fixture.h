#pragma once
// A manager fixture whose app has four navigation pages (empty ones unless given), for views of
// the shell that follow the view mode and the page shown.

#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/shell_state.h"
#include "tests/app/managers/manager_fixture.h"

#include <optional>
#include <vector>

namespace ov::testing {

class NavigationFixture : public ManagerFixture {
 protected:
  explicit NavigationFixture(std::optional<NavigationPages> pages = std::nullopt) {
    const NavigationPage page{Glyph{}, PageBuilderRef()};
    if (!pages) pages = NavigationPages{page, page, page, page};
    globalState().setContainer(std::make_unique<ProviderContainer>(
        QList<StateOverride>{managerPortsProvider.overrideWithValue(ports), navigationPagesProvider.overrideWithValue(pages)}));
    held.push_back(container().listen(viewSizeProvider, [](const auto&, const auto&) {}));
    held.push_back(container().listen(currentPageLabelProvider, [](const auto&, const auto&) {}));
  }
  ~NavigationFixture() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    held.clear();
  }
  // The view's size, in the app state and in the media the views read.
  void setViewSize(QSizeF size) {
    container().notifier(viewSizeProvider).setValue(size);
    tk::MediaQueryData media = tester.mediaData();
    media.size = size;
    tester.setMediaData(media);
  }

  std::vector<ProviderSubscription> held;
};

}  // namespace ov::testing
