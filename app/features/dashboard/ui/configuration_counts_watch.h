#pragma once

// The counts of the applied configuration as a view state keeps them: taken from memory when
// the state is made, loaded when memory has none, and looked at again whenever the core's proxy
// groups change. The last load or take-over started wins; a result after the view went is
// dropped. A state derives from ConfigCountsWatch<tk::State<W>> and calls watchConfigCounts
// from its build.

#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/configuration_counts.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/guard/view_guard.h"

namespace ov {

template <class Base>
class ConfigCountsWatch : public Base {
 public:
  void initState() override {
    Base::initState();
    if (!_tracker.counts()) reloadCounts();
  }

 protected:
  const std::optional<AppliedConfigCounts>& counts() const { return _tracker.counts(); }
  bool countsFailed() const { return _tracker.failed(); }

  void watchConfigCounts(tk::BuildContext& context) {
    _countsWatches.listen(context, groupsProvider, [this](const auto&, const auto&) { groupsChanged(); });
  }

 private:
  void groupsChanged() {
    switch (_tracker.groupsChanged(configCountsSource().cached())) {
      case ConfigCountsTracker::GroupsChange::reload: reloadCounts(); break;
      case ConfigCountsTracker::GroupsChange::updated: this->setState(); break;
      case ConfigCountsTracker::GroupsChange::unchanged: break;
    }
  }

  void reloadCounts() {
    const qint64 ticket = _tracker.beginLoad();
    _countsGuard.run(configCountsSource().loadLogged(), [this, ticket](const ConfigCountsSource::ViewLoad& load) {
      if (_tracker.finishLoad(ticket, load.counts, load.failed)) this->setState();
    });
  }

  ConfigCountsTracker _tracker{configCountsSource().cached()};
  StateWatches _countsWatches{this};
  tavik::ViewGuard _countsGuard{this};
};

}  // namespace ov
