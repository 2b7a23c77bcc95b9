/*
 * Shows one connection's detail, either in a sheet of its own or in a view that follows a
 * selection. openTrackerInfo chooses by the nearest selection scope. Both routes pass the id to
 * LoggedConnection, whose builder gets the logged record or nothing, and both have something to
 * fall back on: the sheet its last copy, the selected detail the page's rows. The record then goes
 * by value to the detail view, which builds the header and the two tabs from it.
 */
#include "app/features/connection/ui/connection_detail.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/connection_texts.h"
#include "app/features/connection/ui/detail_parts.h"
#include "app/features/connection/ui/detail_tabs.h"
#include "app/features/connection/ui/record_label_line.h"
#include "app/features/connection/ui/tracker_clock.h"
#include "app/features/connection/ui/tracker_lifetime.h"
#include "app/features/connection/ui/tracker_menu.h"
#include "app/features/connection/ui/tracker_timeline_view.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/semantics.h"

namespace ov {

using tk::WidgetRef;

void openTrackerInfo(tk::BuildContext& context, const TrackerInfo& info, const QString& title) {
  // A scope whose onSelect is empty counts as no scope, so the connection still opens, in the
  // sheet. The title is used only there.
  if (const auto* selection = context.getInheritedWidgetOfExactType<TrackerSelection>(); selection && selection->onSelect) {
    selection->onSelect(info);
    return;
  }
  showTrackerInfoDetail(context, info, title);
}

namespace {

// Follows the log for one id and keeps the last information seen once the log drops it.
class _SheetBody final : public tk::StatefulWidget {
 public:
  explicit _SheetBody(TrackerInfo info) : info(std::move(info)) {}
  TrackerInfo info;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _SheetBodyState final : public tk::State<_SheetBody> {
 public:
  void initState() override { _last = std::make_shared<TrackerInfo>(widget().info); }
  WidgetRef build(tk::BuildContext&) override {
    return tk::make<LoggedConnection>(widget().info.id, [last = _last](tk::BuildContext&, const std::optional<TrackerInfo>& info) {
      if (info) *last = *info;
      return WidgetRef(tk::make<TrackerInfoDetailView>(*last, false));
    });
  }
  std::shared_ptr<TrackerInfo> _last;  // shared with the sheet's menu
};

std::unique_ptr<tk::StateBase> _SheetBody::createState() const { return std::make_unique<_SheetBodyState>(); }

}  // namespace

void showTrackerInfoDetail(tk::BuildContext& context, const TrackerInfo& info, const QString& title) {
  const TrackerMenuActions* scoped = TrackerMenuScope::of(context);
  const TrackerMenuActions actions = scoped ? *scoped : TrackerMenuActions();
  // One record shared by the sheet's body, which writes it, and its menu, which reads it. It
  // starts as a copy of the caller's record, so there is something to show even if the log has
  // nothing for the id.
  auto latest = std::make_shared<TrackerInfo>(info);
  showNestedSheet<bool>(context, [actions, latest, title](tk::BuildContext&) -> WidgetRef {
    auto body = tk::make<LoggedConnection>(latest->id, [latest](tk::BuildContext&, const std::optional<TrackerInfo>& now) {
      // An empty result leaves the copy as it was: if the log first gives the closed record and
      // then drops the id, the sheet goes on showing the closed record.
      if (now) *latest = *now;
      // No menu in the header here, because the sheet's own action holds it.
      return WidgetRef(tk::make<TrackerInfoDetailView>(*latest, false));
    });
    auto sheet = tk::make<DetailSheet>(title, tk::make<TrackerMenuScope>(actions, tk::make<TrackerClock>(body)));
    sheet->action = tk::make<tk::Builder>([latest](tk::BuildContext& c) -> WidgetRef {
      // The record is read when the menu items are asked for, so they match the latest copy rather
      // than the one at build.
      return tk::make<DetailMenuButton>([latest, &c] { return trackerDetailMenuItems(c, *latest); });
    });
    return sheet;
  });
}

WidgetRef TrackerInfoHeader::build(tk::BuildContext& context) const {
  auto subtitle = tk::make<TrackerLifetime>(info, [info = info](tk::BuildContext& c, const QString& lifetime) -> WidgetRef {
    std::vector<WidgetRef> labels;
    for (const HeadlineLabel& l : trackerHeadlineLabels(AppLocalizations::of(c), info, lifetime))
      labels.push_back(recordToneChip(c, {l.text, l.failed ? RecordTone::error : RecordTone::neutral}));
    return tk::make<RecordLabelLine>(info.metadata.process.trimmed(), std::move(labels));
  });
  auto header = tk::make<DetailHeader>(
      [info = info, &context](double size) { return TrackerWellScope::wellOf(context, info, size, true); }, info.title(), subtitle);
  const AppLocalizations l10n = AppLocalizations::of(context);
  const TrackerMenuActions* actions = TrackerMenuScope::of(context);
  // All three must hold: a scope, a close callback in it and a connection still open. A closed
  // connection therefore gets no close button, even with a callback set.
  if (actions && actions->close && info.isOpen()) {
    tavik::IconButtonData data;
    data.glyph = crossGlyph();
    data.tooltip = l10n.closeConnection();
    data.onPressed = tavik::ActionRef([close = actions->close, info = info] { close(info); });
    const QColor error = tavik::BuildContextExtension::colorScheme(context).error;
    header->actions.push_back(tk::make<tavik::AppBarActionButton>(data, tk::make<tavik::GlyphIcon>(crossGlyph(), std::nullopt, 24.0, error)));
  }
  if (showMenu)
    header->actions.push_back(tk::make<DetailMenuButton>([info = info, &context] { return trackerDetailMenuItems(context, info); }));
  return header;
}

WidgetRef TrackerInfoDetailView::build(tk::BuildContext& context) const {
  const AppLocalizations l10n = AppLocalizations::of(context);
  std::vector<DetailTabs::Tab> tabs;
  // Each tab builder holds its own copy of the record and so does not depend on how long this view
  // lives.
  tabs.emplace_back(l10n.timeline(), [info = info](tk::BuildContext& c) -> WidgetRef {
    return tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(detailTabPaddingOf(c), tk::make<TrackerTimeline>(info)));
  });
  tabs.emplace_back(l10n.connectionInfo(), [info = info](tk::BuildContext&) -> WidgetRef { return tk::make<TrackerInfoTab>(info); });
  return tk::make<tavik::ListTextScope>(tk::make<DetailTabs>(std::move(tabs), tk::make<TrackerInfoHeader>(info, showMenu), 0));
}

// ---- the selected connection ----

namespace {

// Rebuilds on two signals, a new selection and changed rows, while the logged record reaches the
// content through LoggedConnection. Neither the selection nor the rows is owned, so both must
// outlive this state.
class _TrackerSelectedDetailState final : public tk::State<TrackerSelectedDetail> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const tk::Widget& old) override {
    const auto& o = static_cast<const TrackerSelectedDetail&>(old);
    if (o.selected != widget().selected || o.rows != widget().rows) {
      unlisten();
      listen();
    }
  }
  void dispose() override { unlisten(); }

  WidgetRef build(tk::BuildContext&) override {
    const std::optional<QString> id = widget().selected ? widget().selected->value() : std::nullopt;
    // With no selection the region stays in the tree, empty but still labelled.
    WidgetRef content = tk::SizedBox::shrink();
    if (id) {
      ConnectionRows* rows = widget().rows;
      // The key carries the id, so choosing another connection makes a new LoggedConnection rather
      // than reusing the one that follows the old id.
      content = tk::make<LoggedConnection>(
          *id,
          [rows, id = *id](tk::BuildContext&, const std::optional<TrackerInfo>& logged) -> WidgetRef {
            std::optional<TrackerInfo> info = logged;
            // The log comes first; the rows are asked only for an id it does not hold. If neither
            // has it, nothing is shown.
            if (!info && rows) info = rows->heldInfoOf(id);
            if (!info) return tk::SizedBox::shrink();
            return tk::make<TrackerInfoDetailView>(*info, true);
          },
          std::make_shared<tk::ValueKey<QString>>(*id));
    }
    tk::SemanticsProperties props;
    props.label = widget().title;
    return tk::make<tk::Semantics>(props, content);
  }

 private:
  void listen() {
    if (widget().selected) _selection = widget().selected->addListener([this] { setState(); });
    // A connection the log dropped is shown from the rows, which may change after it.
    if (widget().rows) _rowsListener = widget().rows->addListener([this] {
        const auto id = widget().selected ? widget().selected->value() : std::nullopt;
        // While the log holds the id, the detail comes from there and a change of rows can't alter
        // it, so only an id absent from the log causes a rebuild.
        if (id && !StateScope::containerOf(context()).read(requestsProvider)[*id]) setState();
      });
  }
  void unlisten() {
    if (_selection) widget().selected->removeListener(*_selection);
    if (_rowsListener) widget().rows->removeListener(*_rowsListener);
    _selection.reset();
    _rowsListener.reset();
  }
  std::optional<tk::ListenerId> _selection;
  std::optional<int> _rowsListener;
};

}  // namespace

std::unique_ptr<tk::StateBase> TrackerSelectedDetail::createState() const {
  return std::make_unique<_TrackerSelectedDetailState>();
}

// The title serves twice, for the sheet's bar and as the region's accessibility label.
WidgetRef TrackerInfoDetailSheet::build(tk::BuildContext&) const {
  // A page of its own in the sheet: its bar leads back to the list.
  return tk::make<DetailSheet>(title, tk::make<TrackerSelectedDetail>(selected, rows, title));
}

}  // namespace ov
