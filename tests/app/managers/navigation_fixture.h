#pragma once
// A manager fixture whose app has four navigation pages (empty ones unless given), for views of
// the shell that follow the view mode and the page shown.

#include "app/common/ui/scaffold/scaffold.h"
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

  // The titles of the page scaffolds under `at`: the page the user sees there.
  QStringList scaffoldTitlesAt(QPointF at) {
    const tk::HitTestResult hit = tester.hitTest(at);
    QStringList titles;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const Scaffold*>(&x.widget()) != nullptr; })) {
      const tk::RenderObject* box = e->findRenderObject();
      for (const tk::HitTestEntry& entry : hit.path())
        if (dynamic_cast<const tk::RenderObject*>(entry.target) == box) {
          titles.append(static_cast<const Scaffold&>(e->widget()).title.value_or(QString()));
          break;
        }
    }
    return titles;
  }

  std::vector<ProviderSubscription> held;
};

}  // namespace ov::testing
