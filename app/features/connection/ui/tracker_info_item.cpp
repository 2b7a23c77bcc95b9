/*
 * Builds a connection's row and the target and rule texts shared with the details. The row is
 * assembled from a title, a second line of labels, trailing traffic and a context menu, and is
 * wrapped for selection when a TrackerSelection stands above. Two paths keep it current without
 * rebuilding the whole row: the lifetime view redraws the second line, and the traffic widget
 * listens to the rows' notifier. Taps and the menu read the newest record through `latest` when it
 * is set, because the record the row was built with may be older.
 */
#include "app/features/connection/ui/tracker_info_item.h"

#include "app/common/num.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/features/connection/connection_texts.h"
#include "app/features/connection/ui/detail_parts.h"
#include "app/features/connection/ui/minute_record_list.h"
#include "app/features/connection/ui/record_label_line.h"
#include "app/features/connection/ui/record_labels.h"
#include "app/features/connection/ui/record_list_selection.h"
#include "app/features/connection/ui/tracker_lifetime.h"
#include "app/features/connection/ui/tracker_menu.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/text.h"

namespace ov {
namespace {

// The function-local static is built on the first call and lives until the program ends, so
// callers may keep the reference.
const Glyph& narrowingGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M4 6H20M7 12H17M10 18H14"}});
  return glyph;
}
// Three strokes: the outline of the eye, the pupil and a diagonal across both. The pupil is a
// circle of radius 3 around (12, 12) drawn as two half arcs, because an SVG arc whose ends
// coincide draws nothing.
const Glyph& hiddenEyeGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M2.5 12C4.5 7.8 8 5.5 12 5.5C16 5.5 19.5 7.8 21.5 12"
                                                          "C19.5 16.2 16 18.5 12 18.5C8 18.5 4.5 16.2 2.5 12Z"},
                                        {GlyphRole::line, "M12 9A3 3 0 1 1 12 15A3 3 0 1 1 12 9Z"},
                                        {GlyphRole::line, "M4 4L20 20"}});
  return glyph;
}

// A row's `TrackerTraffic`, refreshed on every prod of the rows' notifier from the newest record;
// it rebuilds only when the figures it shows changed.
class _RowTraffic final : public tk::StatefulWidget {
 public:
  _RowTraffic(TrackerInfo info, std::function<TrackerInfo()> latest, StaggeredNotifier* notifier)
      : info(std::move(info)), latest(std::move(latest)), notifier(notifier) {}
  TrackerInfo info;
  std::function<TrackerInfo()> latest;
  StaggeredNotifier* notifier;
  // The row's record may be older than its counters: the newest figures when they can be had.
  TrackerInfo newest() const { return latest ? latest() : info; }
  std::unique_ptr<tk::StateBase> createState() const override;
};

// What the traffic is compared by. Each pair is summed and a missing speed counts as 0: upload
// 100, download 400, no upload speed and a download speed of 50 give total 500 and speed 50. The
// defaulted comparison covers a new field by itself, but `of` must fill it in declaration order.
struct Figures {
  bool open = false;
  qint64 total = 0, speed = 0;
  bool operator==(const Figures&) const = default;
  static Figures of(const TrackerInfo& i) {
    return {i.isOpen(), i.upload + i.download, i.uploadSpeed.value_or(0) + i.downloadSpeed.value_or(0)};
  }
};

// Keeps the record last shown together with its figures; `take` replaces both at once, so they
// describe the same record.
class _RowTrafficState final : public tk::State<_RowTraffic> {
 public:
  void initState() override {
    tk::State<_RowTraffic>::initState();
    // Assigned directly and not through `take`, as the first build is still to come and needs no
    // setState.
    _shown = widget().newest();
    _figures = Figures::of(_shown);
    listen();
  }
  void didUpdateWidget(const tk::Widget& old) override {
    tk::State<_RowTraffic>::didUpdateWidget(old);
    // Subscribes again only for a different notifier. The callback reads `latest` through
    // widget(), so a new function needs no new subscription.
    if (static_cast<const _RowTraffic&>(old).notifier != widget().notifier) listen();
    take(widget().newest());
  }
  void dispose() override {
    // Unsubscribes while the state is still whole, so that the notifier keeps no callback into a
    // disposed state.
    stop();
    tk::State<_RowTraffic>::dispose();
  }
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<TrackerTraffic>(_shown); }

 private:
  void listen() {
    // Dropping the old subscription first keeps it to one at a time, and makes the call right with
    // a null notifier too, which just ends listening.
    stop();
    _notifier = widget().notifier;
    if (_notifier) _listener = _notifier->addListener([this] {
      // Without `latest` a prod brings nothing newer than the widget's own record, which initState
      // and didUpdateWidget have already taken.
      if (mounted() && widget().latest) take(widget().latest());
    });
  }
  void stop() {
    // The notifier is not owned here and may be disposed before the row; then there is no listener
    // left to remove.
    if (_notifier && !_notifier->disposed()) _notifier->removeListener(_listener);
    _notifier = nullptr;
  }
  void take(const TrackerInfo& info) {
    const Figures next = Figures::of(info);
    // Prods come on every update, also for rows whose traffic stood still; equal figures end here
    // without a rebuild.
    if (next == _figures) return;
    setState([&] {
      _shown = info;
      _figures = next;
    });
  }
  TrackerInfo _shown;
  Figures _figures;
  StaggeredNotifier* _notifier = nullptr;
  StaggeredNotifier::Id _listener = 0;
};

std::unique_ptr<tk::StateBase> _RowTraffic::createState() const { return std::make_unique<_RowTrafficState>(); }

}  // namespace

// Gives the host without its port, unlike TrackerTargetText, which appends the port to the title.
QString TrackerInfoItem::titleOf(const TrackerInfo& info) {
  if (!info.metadata.host.isEmpty()) return info.metadata.host;
  return trackerEndpointText(info.metadata.destinationIP, info.metadata.destinationPort);
}

// Entries are grouped by the first item of a group carrying a section. The items hold their own
// copies of the record and the actions, so a tap does not depend on the caller's references or on
// the scope.
std::vector<tavik::PopupMenuItem> trackerInfoMenuItems(tk::BuildContext& context, const TrackerInfo& info,
                                                       const TrackerAction& onClose) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const TrackerMenuActions* actions = TrackerMenuScope::of(context);
  std::vector<tavik::PopupMenuItem> items;
  if (info.isOpen() && onClose) {
    tavik::PopupMenuItem close;
    close.label = t.closeConnection();
    close.glyph = crossGlyph();
    close.destructive = true;
    close.onTap = [onClose, info] { onClose(info); };
    items.push_back(std::move(close));
  }
  const QString endpoint = trackerEndpointText(info.metadata.destinationIP, info.metadata.destinationPort);
  // At most one copy entry is added: the host wins over the endpoint, and with both empty there is
  // none.
  if (!info.metadata.host.isEmpty())
    items.push_back(copyMenuItem(t.copyHost(), trackerCopyText(info), tavik::PopupMenuSection{}));
  else if (!endpoint.isEmpty())
    items.push_back(copyMenuItem(t.copyDestination(), endpoint, tavik::PopupMenuSection{}));
  // Remembers whether the "only this app" entry has already opened the group that the hide entry
  // belongs to.
  bool onlyShown = false;
  if (actions && actions->onlyApp && !info.metadata.process.isEmpty()) {
    tavik::PopupMenuItem only;
    only.label = t.onlyThisApp();
    only.glyph = narrowingGlyph();
    only.section = tavik::PopupMenuSection{};
    only.onTap = [run = actions->onlyApp, info] { run(info); };
    items.push_back(std::move(only));
    onlyShown = true;
  }
  if (actions && actions->hideHost && !info.title().isEmpty()) {
    tavik::PopupMenuItem hide;
    hide.label = t.hideThisHost();
    hide.glyph = hiddenEyeGlyph();
    // The group is opened once, by whichever entry comes first. With a process name and both
    // actions the section sits on "only this app"; without a process name it moves to this entry.
    if (!onlyShown) hide.section = tavik::PopupMenuSection{};
    hide.onTap = [run = actions->hideHost, info] { run(info); };
    items.push_back(std::move(hide));
  }
  return items;
}

std::vector<tk::WidgetRef> trackerLabelViews(const QList<TrackerLabel>& labels) {
  std::vector<tk::WidgetRef> out;
  out.reserve(size_t(labels.size()));
  for (const TrackerLabel& l : labels) out.push_back(tk::make<RecordLabel>(l.text, l.tone));
  return out;
}

tk::WidgetRef TrackerTargetText::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle port;
  port.color = scheme.onSurfaceVariant;
  std::vector<tk::TextSpan> spans{tk::TextSpan(info.title())};
  if (!info.metadata.destinationPort.isEmpty())
    spans.push_back(tk::TextSpan(QStringLiteral(":") + info.metadata.destinationPort, port));
  // The root span is empty and only carries the children, so the port can have its own colour
  // beside the title.
  auto text = tk::make<tk::RichText>(tk::TextSpan(QString(), std::nullopt, std::move(spans)));
  // RichText is handed the surrounding style and the text scale explicitly; without these lines it
  // would not follow the row's text style or the user's text size.
  if (const tk::DefaultTextStyle* d = tk::DefaultTextStyle::of(context)) text->baseStyle = d->style;
  text->textScale = tk::MediaQuery::textScalerOf(context).factor;
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  const std::vector<tk::WidgetRef> labels = trackerLabelViews(trackerLabels(context, info));
  // Without labels the plain text is enough, with no row and no trailing gap.
  if (labels.empty()) return text;
  std::vector<tk::WidgetRef> chips;
  for (const tk::WidgetRef& l : labels) {
    // A gap goes before each label but the first: two labels become label, 6 px, label.
    if (!chips.empty()) chips.push_back(tk::make<tk::SizedBox>(kGap, 0.0));
    chips.push_back(l);
  }
  auto chipRow = tk::make<tk::Row>(chips);
  chipRow->mainAxisSize = tk::MainAxisSize::min;
  // The labels keep their natural width; the text takes what is left after them and the gap.
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Flexible>(text), tk::make<tk::SizedBox>(kGap, 0.0), chipRow});
  row->mainAxisSize = tk::MainAxisSize::min;
  // Only the text can shrink. Labels that are wider than the row by themselves are cut at its edge
  // by the clip.
  return tk::ClipRect(row);
}

tk::WidgetRef TrackerRuleText::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  tk::TextStyle ruleStyle;
  ruleStyle.color = scheme.onSurfaceVariant;
  // The connection's own rule comes first, then the global mode text, then the text for no rule,
  // so the line is not empty for lack of a rule.
  const QString rule = !info.rule.isEmpty() ? info.rule
                       : info.isGlobalRouted() ? t.connectionRuleGlobal()
                                               : t.connectionRuleNone();
  std::vector<tk::TextSpan> spans{tk::TextSpan(rule, ruleStyle)};
  // The space belongs to the payload span, so a rule without payload has no trailing blank:
  // "DOMAIN" with "example.com" reads "DOMAIN example.com".
  if (!info.rulePayload.isEmpty()) spans.push_back(tk::TextSpan(QStringLiteral(" ") + info.rulePayload));
  auto text = tk::make<tk::RichText>(tk::TextSpan(QString(), std::nullopt, std::move(spans)));
  if (const tk::DefaultTextStyle* d = tk::DefaultTextStyle::of(context)) text->baseStyle = d->style;
  text->textScale = tk::MediaQuery::textScalerOf(context).factor;
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  return text;
}

tk::WidgetRef TrackerInfoItem::build(tk::BuildContext& context) const {
  // The closures below outlive this call. Holding a shared pointer to the widget keeps its record
  // and callbacks alive for them.
  auto self = std::static_pointer_cast<const TrackerInfoItem>(shared_from_this());
  // One builder serves both cases: TrackerSelected gets it when a selection stands above,
  // otherwise it is called directly with `selected` false.
  auto buildRow = [self](tk::BuildContext& context, bool selected) -> tk::WidgetRef {
    const TrackerInfo& info = self->info;
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    tk::TextStyle titleStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
    titleStyle.color = scheme.onSurface;
    auto item = tk::make<ListItem>(recordTextLine(titleOf(info), titleStyle));
    if (self->leading) item->leading = self->leading(context, info);

    tk::WidgetRef line;
    if (info.failure) {
      // What happened, in the core's words, before the kind; the text gives way to the labels.
      line = tk::make<RecordLabelLine>(info.failure->message, trackerLabelViews(trackerLabels(context, info)), true);
    } else {
      // Only this builder runs again on a tick, so title, traffic and menu are left alone while
      // the lifetime advances.
      line = tk::make<TrackerLifetime>(info, [info](tk::BuildContext& context, const QString& lifetime) -> tk::WidgetRef {
        std::vector<tk::WidgetRef> labels;
        // The last chain entry leads the labels; a missing or empty one is skipped so that no
        // blank label appears.
        if (!info.chains.isEmpty() && !info.chains.last().isEmpty())
          labels.push_back(tk::make<RecordLabel>(info.chains.last()));
        labels.push_back(tk::make<RecordLabel>(lifetime));
        // Asked for without the failure kind, which leaves the repeat label.
        for (tk::WidgetRef& l : trackerLabelViews(trackerLabels(context, info, false))) labels.push_back(std::move(l));
        return tk::make<RecordLabelLine>(QString(), std::move(labels), true);
      });
    }
    // Tabular figures have equal widths, so the labels do not shift as the lifetime's digits
    // change.
    tk::TextStyle lineStyle = tavik::TextStyleExtension::toTabular(tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context));
    lineStyle.color = scheme.onSurfaceVariant;
    item->subtitle = tk::make<tk::DefaultTextStyle>(lineStyle, line);
    item->trailing = tk::make<_RowTraffic>(info, self->latest, self->notifier);
    item->onTap = [self, &context] {
      const TrackerInfo now = self->latest ? self->latest() : self->info;
      // A selection above takes the tap even when it has no onSelect; `onOpen` is used only where
      // there is no selection.
      if (const TrackerSelection* selection = TrackerSelection::maybeOf(context)) {
        if (selection->onSelect) selection->onSelect(now);
      } else if (self->onOpen) {
        self->onOpen(now);
      }
    };
    auto menu = tk::make<tavik::ContextMenuRegion>(std::nullopt, item);
    // The record is read when the items are built, so a connection that `latest` reports as closed
    // by then is no longer offered the close entry.
    menu->itemsBuilder = [self](tk::BuildContext& at) {
      return trackerInfoMenuItems(at, self->latest ? self->latest() : self->info, self->onClose);
    };
    if (selected) return tk::make<RecordSelectedRow>(menu);
    return menu;
  };
  if (TrackerSelection::maybeOf(context)) return tk::make<TrackerSelected>(info.id, buildRow);
  return buildRow(context, false);
}

}  // namespace ov
