// The information tab of a connection's detail and its path section.
#include "app/common/l10n_labels.h"
#include "app/common/record.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/connection_texts.h"
#include "app/features/connection/tracker_timeline.h"
#include "app/features/connection/ui/connection_detail.h"
#include "app/features/connection/ui/detail_parts.h"
#include "app/features/connection/ui/detail_tabs.h"
#include "app/providers/app_state.h"
#include "app/providers/proxy_view_state.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// What the path section reads of the groups: each chain name's group (none for a proxy) and
// the type of every proxy any group holds.
struct PathGroups {
  // Runs parallel to the chain passed in: hops[i] belongs to chains[i], and a name that is no
  // group still appends an empty entry. The path loop relies on that when it reads hops[i] and
  // hops[i + 1] without checking the list's length.
  QList<std::optional<Group>> hops;
  // Limited to names in the chain. A proxy that sits elsewhere, in groups the chain does not pass
  // through, can change and the two values still compare equal.
  QHash<QString, QString> proxyTypes;
  friend bool operator==(const PathGroups&, const PathGroups&) = default;
};

PathGroups pathGroupsOf(const QList<Group>& groups, const QList<QString>& chains) {
  PathGroups out;
  for (const QString& name : chains) {
    std::optional<Group> found;
    // The scan does not stop at a match, so when two groups share a name the later one is kept.
    for (const Group& g : groups)
      if (g.name == name) found = g;
    out.hops.append(found);
  }
  // Inserting again replaces the type, so a proxy listed by several groups ends up with the one
  // from the last. A group nested in another group can land here too, but the path loop tests hops
  // first and never looks its type up.
  for (const Group& g : groups)
    for (const Proxy& p : g.all)
      if (chains.contains(p.name)) out.proxyTypes.insert(p.name, p.type);
  return out;
}

// A node row: the proxy, its type, and its delay measured with the choosing group's test URL.
class _ProxyNodeHop final : public tk::StatefulWidget {
 public:
  _ProxyNodeHop(QString name, std::optional<QString> testUrl, std::function<WidgetRef(std::optional<qint64>)> row)
      : name(std::move(name)), testUrl(std::move(testUrl)), row(std::move(row)) {}
  QString name;
  std::optional<QString> testUrl;
  std::function<WidgetRef(std::optional<qint64>)> row;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ProxyNodeHopState final : public tk::State<_ProxyNodeHop> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    // The key pairs the name with the test URL, so the same proxy chosen by groups with different
    // URLs asks for different entries.
    std::optional<qint64> delay = _watches.watch(context, delayProvider(DelayKey{widget().name, widget().testUrl}));
    // Zero and negative values count as no measurement: a delay of 0 leaves the row without
    // trailing text, while 1 shows as 1 ms.
    if (delay && *delay < 1) delay.reset();
    return widget().row(delay);
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> _ProxyNodeHop::createState() const { return std::make_unique<_ProxyNodeHopState>(); }

class _TrackerPathSectionState final : public tk::State<TrackerPathSection> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const TrackerInfo& info = widget().info;
    const AppLocalizations l10n = AppLocalizations::of(context);
    const PathGroups groups = _watches.select(context, groupsProvider, [chains = info.chains](const QList<Group>& g) {
      return pathGroupsOf(g, chains);
    });
    std::vector<WidgetRef> rows;
    // A uid of 0 means none here. With an empty process name and uid 1000 the row is titled 1000
    // and also carries the uid chip; with an empty name and uid 0 the row is left out and the rule
    // row becomes the first.
    const bool hasProcess = !info.metadata.process.isEmpty() || info.metadata.uid != 0;
    if (hasProcess) {
      std::vector<WidgetRef> chips;
      if (info.metadata.uid != 0) chips.push_back(recordToneChip(context, {l10n.processUid(info.metadata.uid)}));
      rows.push_back(tk::make<TrackerRailRow>(
          info.metadata.process.isEmpty() ? QString::number(info.metadata.uid) : info.metadata.process, l10n.process(),
          std::move(chips), RailMark::step, true, false));
    }
    const bool noChain = info.chains.isEmpty();
    rows.push_back(tk::make<TrackerRailRow>(trackerRuleLine(l10n, info), l10n.rule(), std::vector<WidgetRef>{},
                                            noChain ? RailMark::end : RailMark::step, !hasProcess, noChain));
    // From the group the rule chose down to the proxy that carried the connection.
    for (qsizetype i = info.chains.size() - 1; i >= 0; --i) {
      const QString& name = info.chains[i];
      // For a chain A, B, C the loop makes rows for C, B and A in that order, and only A, at index
      // 0, gets the end mark and stops the line.
      const bool last = i == 0;
      const RailMark mark = last ? RailMark::end : RailMark::step;
      if (const std::optional<Group>& group = groups.hops[i]) {
        rows.push_back(tk::make<TrackerRailRow>(name, l10n.proxyGroup(),
                                                std::vector<WidgetRef>{recordToneChip(context, {enumName(group->type)})}, mark,
                                                false, last));
        continue;
      }
      // The next entry in the chain chose this one; the outermost name has no such entry and asks
      // for its delay without a test URL. The conditional yields a temporary, which the const
      // reference keeps alive for the rest of this pass.
      const std::optional<Group>& chooser = i + 1 < info.chains.size() ? groups.hops[i + 1] : std::nullopt;
      const QString type = groups.proxyTypes.value(name);
      const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
      rows.push_back(tk::make<_ProxyNodeHop>(
          name, chooser ? chooser->testUrl : std::nullopt,
          [name, type, mark, last, scheme, label = l10n.proxyNode(), &context](std::optional<qint64> delay) -> WidgetRef {
            std::vector<WidgetRef> chips;
            if (!type.isEmpty()) chips.push_back(recordToneChip(context, {type}));
            auto row = tk::make<TrackerRailRow>(name, label, std::move(chips), mark, false, last);
            if (!delay) return row;
            row->trailing = QString::number(*delay) + QStringLiteral(" ms");
            row->trailingColor = DelayColorScheme::delayColor(scheme, int(*delay));
            return row;
          }));
    }
    return tavik::generateSection(rows, sectionAt(widget().atTop, l10n.connectionPath()));
  }

 private:
  StateWatches _watches{this};
};

WidgetRef addressSection(tk::BuildContext& context, const TrackerInfo& info, bool atTop) {
  const AppLocalizations l10n = AppLocalizations::of(context);
  const Metadata& m = info.metadata;
  std::vector<WidgetRef> rows;
  // Blank values add no row, so the calls below can pass whatever the metadata holds without
  // testing it first.
  auto add = [&](const QString& label, const QString& value, bool copyable = false) {
    if (!value.isEmpty()) rows.push_back(DetailRow::text(label, value, copyable));
  };
  add(l10n.source(), trackerEndpointText(m.sourceIP, m.sourcePort), true);
  add(l10n.destination(), trackerEndpointText(m.destinationIP, m.destinationPort), true);
  add(l10n.remoteDestination(), m.remoteDestination, true);
  add(l10n.host(), m.host, true);
  add(l10n.destinationGeoIP(), m.destinationGeoIP.join(QLatin1Char(' ')));
  add(l10n.destinationIPASN(), m.destinationIPASN);
  add(l10n.networkType(), m.network);
  add(l10n.dnsMode(), m.dnsMode ? enumName(*m.dnsMode) : QString());
  add(l10n.specialProxy(), m.specialProxy);
  add(l10n.specialRules(), m.specialRules);
  add(l10n.creationTime(), showFull(info.start));
  // The recorded end wins over closedAt. A connection that is not open must carry one of the two,
  // as closedAt is read unchecked when there is no end.
  if (!info.isOpen()) add(l10n.closingTime(), showFull(info.end ? info.end->endedAt : *info.closedAt));
  return tavik::generateSection(rows, sectionAt(atTop, l10n.address()));
}

}  // namespace

std::unique_ptr<tk::StateBase> TrackerPathSection::createState() const { return std::make_unique<_TrackerPathSectionState>(); }

WidgetRef TrackerInfoTab::build(tk::BuildContext&) const {
  // The builder holds its own copy of the connection because it runs at layout, when the width is
  // known and this method has returned.
  return tk::make<tk::LayoutBuilder>([info = info](tk::BuildContext& c, const tk::BoxConstraints& constraints) -> WidgetRef {
    const AppLocalizations l10n = AppLocalizations::of(c);
    const bool wide = constraints.maxWidth >= kWide;
    const bool failed = info.failure.has_value();
    std::vector<WidgetRef> column;
    if (failed)
      column.push_back(tavik::generateSection({failureRow(c, label(info.failure->kind), info.failure->message)},
                                              sectionAt(true, l10n.connectionsFailed())));
    std::vector<WidgetRef> left{tk::make<TrackerPathSection>(info, !failed), tk::make<tavik::ListHeader>(l10n.traffic()),
                                tk::make<TrackerTrafficSummary>(info)};
    // Starts at the top only beside the path in a wide layout without a failure. In a narrow one
    // it follows the traffic summary, and after a failure both columns start lower.
    WidgetRef address = addressSection(c, info, wide && !failed);
    // Takes its minimum height because a scroll view gives its child no height limit to fill.
    auto stack = [](std::vector<WidgetRef> children) {
      auto col = tk::make<tk::Column>(std::move(children));
      col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      col->mainAxisSize = tk::MainAxisSize::min;
      return col;
    };
    // Both halves share what the 16 wide gap leaves: an inner width of 816 gives each 400.
    if (wide) {
      auto row = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Expanded>(stack(std::move(left))),
                                                          tk::make<tk::SizedBox>(16.0, std::nullopt), tk::make<tk::Expanded>(address)});
      row->crossAxisAlignment = tk::CrossAxisAlignment::start;
      column.push_back(row);
    } else {
      for (WidgetRef& w : left) column.push_back(std::move(w));
      column.push_back(address);
    }
    return tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(detailTabPaddingOf(c), stack(std::move(column))));
  });
}

}  // namespace ov
