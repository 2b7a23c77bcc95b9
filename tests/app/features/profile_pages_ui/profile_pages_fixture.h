#pragma once

// A stored field-by-field profile's settings pages in the app's root, over the real profile copy
// on a fresh database and the fake clock.

#include "app/common/ui/form/list_edit_view.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "tests/app/common/overrides_ui/overrides_view_fixture.h"

namespace ov::test {

class ProfilePagesTest : public OverridesViewTest {
 protected:
  ProfileOverrides storedOverrides(qint64 id) { return stored(id).overrides; }
  void storeOverrides(qint64 id, const std::function<void(ProfileOverrides&)>& change) {
    profiles->updateProfile(id, [&](Profile p) {
      change(p.overrides);
      return p;
    });
    settle();
  }
  // The first list-editor row on screen titled `title`; null when none.
  const ConfigListEditItem* listRow(const QString& title) {
    const ConfigListEditItem* out = nullptr;
    tester.find([&](tk::Element& e) {
      if (auto* w = dynamic_cast<const ConfigListEditItem*>(&e.widget()); w && w->title == title) out = w;
      return out != nullptr;
    });
    return out;
  }
  void fixIllustrations() {
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<tavik::EmptyIllustrationState*>(x.stateBase()); })) {
      auto* state = static_cast<tavik::EmptyIllustrationState*>(e->stateBase());
      state->shapeIndex = 1;
      state->accentLayout = 0;
      e->markNeedsBuild();
    }
    tester.pumpAndSettle();
  }
  void advance() {
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    settle();
  }
};

}  // namespace ov::test
