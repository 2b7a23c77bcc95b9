/*
 * Gathers what a connection's timeline needs from the app's state and lays its events out as rail
 * rows. The build watches the linked DNS queries, the group, the delay and the rule's index, each
 * only if the record refers to it. These go into the event list, the time labels are derived from
 * that list, and each event becomes one row. Rows with a live value are redrawn by the lifetime
 * view without a new build of the timeline.
 */
#include "app/features/connection/ui/tracker_timeline_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/tracker_timeline.h"
#include "app/features/connection/ui/detail_parts.h"
#include "app/features/connection/ui/tracker_lifetime.h"
#include "app/providers/app_state.h"
#include "app/providers/proxy_view_state.h"
#include "app/tavik_ui/lists/sections.h"
#include "toolkit/widgets/basic.h"

namespace ov {

using tk::WidgetRef;

namespace {

// One timeline event as a rail row; a live value follows the ticking lifetime.
WidgetRef eventRow(const TrackerInfo& info, const TimelineEvent& event, const QString& timeLabel, bool isFirst, bool isLast) {
  // Captures by value because the builders below run after this function has returned.
  auto row = [event, timeLabel, isFirst, isLast](tk::BuildContext& context, const QString& value) -> WidgetRef {
    std::vector<WidgetRef> labels;
    for (const TonedText& note : event.notes) labels.push_back(recordToneChip(context, note));
    auto r = tk::make<TrackerRailRow>(value, event.title, std::move(labels), event.mark, isFirst, isLast);
    if (!timeLabel.isEmpty()) r->trailing = timeLabel;
    return r;
  };
  // An event with `valueOf` turns the current lifetime text into its value and so changes with
  // each tick; the others show a fixed value.
  if (event.valueOf)
    return tk::make<TrackerLifetime>(info, [row, valueOf = event.valueOf](tk::BuildContext& context, const QString& lifetime) {
      return row(context, valueOf(lifetime));
    });
  return tk::make<tk::Builder>([row, value = event.value](tk::BuildContext& context) { return row(context, value); });
}

class _TrackerTimelineState final : public tk::State<TrackerTimeline> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const TrackerInfo& info = widget().info;
    QList<DnsQuery> linked;
    // Without query ids there is nothing to link, so the DNS list is not watched at all.
    if (!info.dnsQueries.isEmpty()) {
      linked = _watches.select(context, dnsQueriesProvider, [ids = info.dnsQueries](const FixedList<DnsQuery>& list) {
        return linkedDnsQueries(list.list(), ids);
      });
    }
    std::optional<Group> group;
    std::optional<qint64> delay;
    // Two entries are needed because both are read: the first names the measured delay, the second
    // the group.
    if (info.chains.size() >= 2) {
      group = _watches.select(context, groupsProvider, [name = info.chains.at(1)](const QList<Group>& groups) {
        for (const Group& g : groups)
          if (g.name == name) return std::optional<Group>(g);
        // With no group of that name the result is empty, and the delay below is then looked up
        // without a test URL.
        return std::optional<Group>();
      });
      const std::optional<qint64> measured =
          _watches.watch(context, delayProvider(DelayKey{info.chains.front(), group ? group->testUrl : std::nullopt}));
      // Values below 1 are not passed on as a delay: 0 is dropped, 1 is kept.
      if (measured && *measured >= 1) delay = measured;
    }
    std::optional<qint64> ruleIndex;
    if (info.ruleIndex) {
      // While the rule table has no value yet, the index is worked out from the record alone, with
      // no table.
      ruleIndex = _watches.select(context, activeRulesProvider, [info](const AsyncValue<RuleTable>& rules) {
        return standingRuleIndex(info, rules.hasValue() ? std::optional<RuleTable>(rules.value()) : std::nullopt);
      });
    }
    const AppLocalizations l10n = AppLocalizations::of(context);
    const QList<TimelineEvent> events = trackerTimelineEvents(l10n, info, delay, linked, group, ruleIndex);
    // Labels are matched to events by position, so the list must not be changed between this call
    // and the loop. Without labels the rows get an empty string and show no time.
    const std::optional<QList<QString>> times = timelineTimeLabels(l10n, info, events);
    std::vector<WidgetRef> rows;
    // The ends of the rail come from the position; a single event is both first and last.
    for (qsizetype i = 0; i < events.size(); ++i)
      rows.push_back(eventRow(info, events[i], times ? times->at(i) : QString(), i == 0, i == events.size() - 1));
    return tavik::generateSection(rows, sectionAt(true));
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> TrackerTimeline::createState() const { return std::make_unique<_TrackerTimelineState>(); }

}  // namespace ov
