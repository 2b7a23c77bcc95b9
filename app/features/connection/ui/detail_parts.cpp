/*
 * Builds the pieces that connection details are put together from: rail rows, traffic figures,
 * wells, failure rows and rows for related connections. A rail row is a list item with an empty
 * lane at its start, over which a painter draws the dot and line segments from geometry both
 * share. Related connections go from an id to the logged connection, looked up and watched per
 * row, and from there to a row that opens it. A scope above can replace the letter wells, and a
 * selection scope can redirect what opening a row does.
 */
#include "app/features/connection/ui/detail_parts.h"

#include "app/common/ui/app_runs.h"
#include "app/features/connection/ui/tracker_app_well.h"

#include <cmath>

#include "app/common/l10n_labels.h"
#include "app/common/num.h"
#include "app/common/ui/app_glyphs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/connection_texts.h"
#include "app/features/connection/ui/record_label_line.h"
#include "app/features/connection/ui/record_labels.h"
#include "app/features/connection/ui/record_list_selection.h"
#include "app/features/connection/ui/tracker_labels.h"
#include "app/features/connection/ui/tracker_lifetime.h"
#include "app/features/connection/ui/tracker_open.h"
#include "app/models/common/traffic.h"
#include "app/models/path_glyph.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/rows/separators.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Built on the first call and kept for the rest of the run, so the reference stays valid for
// whoever holds it. The up arrow and filter glyphs work the same way.
const Glyph& downArrowGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 4.5V19M6.5 13.5L12 19L17.5 13.5"}});
  return glyph;
}
const Glyph& upArrowGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 19.5V5M6.5 10.5L12 5L17.5 10.5"}});
  return glyph;
}

// The rail of one row: the dot for its mark and the line segments to its neighbours.
class _RailPainter final : public tk::CustomPainter {
 public:
  double railX = 0;
  double subtitleOffset = 0;
  QColor ringColor, lineColor;
  std::optional<QColor> dotColor;  // none: a ring
  bool lineAbove = false, lineBelow = false;
  bool rtl = false;

  void paint(tk::Canvas& canvas, QSizeF size) override {
    // In a row 300 wide with railX 28 the rail sits at 28, or at 272 when text runs from right to
    // left.
    const double x = rtl ? size.width() - railX : railX;
    const double y = RailGeometry::dotY(size.height(), subtitleOffset);
    tk::Paint line;
    line.color = lineColor;
    const double half = RailGeometry::kLineWidth / 2;
    // Each segment reaches the row's edge so that it meets the one of the neighbouring row, and
    // stops short of the dot. With the dot at 20, a gap of 6 and a height of 56 they cover 0 to 14
    // and 26 to 56. A segment with no length left is not drawn.
    if (lineAbove && y - RailGeometry::kGap > 0) canvas.drawRect(QRectF(x - half, 0, RailGeometry::kLineWidth, y - RailGeometry::kGap), line);
    if (lineBelow && y + RailGeometry::kGap < size.height())
      canvas.drawRect(QRectF(x - half, y + RailGeometry::kGap, RailGeometry::kLineWidth, size.height() - y - RailGeometry::kGap), line);
    tk::Paint dot;
    if (dotColor) {
      dot.color = *dotColor;
      canvas.drawCircle(QPointF(x, y), RailGeometry::kDiscRadius, dot);
    } else {
      dot.color = ringColor;
      dot.style = tk::PaintingStyle::stroke;
      dot.strokeWidth = RailGeometry::kRingStroke;
      canvas.drawCircle(QPointF(x, y), RailGeometry::kRingRadius, dot);
    }
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // A painter of another type always repaints. Each field that paint reads is compared here, so
    // a new one must join the list or its changes may stay invisible.
    const auto* o = dynamic_cast<const _RailPainter*>(&old);
    return !o || o->railX != railX || o->subtitleOffset != subtitleOffset || o->ringColor != ringColor ||
           o->lineColor != lineColor || o->dotColor != dotColor || o->lineAbove != lineAbove || o->lineBelow != lineBelow ||
           o->rtl != rtl;
  }
};

class _LoggedConnectionState final : public tk::State<LoggedConnection> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const QString id = widget().id;
    // Selects a single entry from the log, with the id copied into the selector. The builder also
    // runs when the log has no such id and then gets an empty optional.
    const std::optional<TrackerInfo> info =
        _watches.select(context, requestsProvider, [id](const ConnectionLog& log) { return log[id]; });
    return widget().builder(context, info);
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

tavik::SectionOptions sectionAt(bool atTop, std::optional<QString> title) {
  tavik::SectionOptions options;
  options.atTop = atTop;
  options.title = std::move(title);
  return options;
}

WidgetRef recordToneChip(tk::BuildContext&, const TonedText& label) {
  return tk::make<RecordLabel>(label.text, label.tone);
}

std::unique_ptr<tk::StateBase> LoggedConnection::createState() const { return std::make_unique<_LoggedConnectionState>(); }

WidgetRef TrackerRailRow::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const tk::TextStyle subtitleStyle = tavik::TextStyleExtension::toTabular(tavik::BuildContextExtension::listSubtitleStyle(context));
  // Adds up the height under the title, which moves the dot: the subtitle line at the user's text
  // scale, and 4 more for labels. A font size of 12 with a line height of 1.2 gives 14.4, or 18.4
  // with labels; scaled to 24 it is 28.8 and 32.8. Labels without a subtitle count 4, and a title
  // alone 0.
  double below = 0;
  if (!subtitle.isEmpty())
    below = tk::MediaQuery::textScalerOf(context).scale(subtitleStyle.resolvedFontSize()) * subtitleStyle.height.value_or(1.2);
  if (!labels.empty()) below += 4;

  tk::TextStyle titleStyle;
  if (mark == RailMark::end) titleStyle.fontWeight = 600;
  auto titleText = tk::make<tk::Text>(title, titleStyle);
  titleText->maxLines = 1;
  titleText->overflow = tk::TextOverflow::ellipsis;
  auto item = tk::make<tavik::DecorationListItem>(titleText);
  // Holds the lane free for the rail, which is painted and takes no space itself. Its height of 0
  // leaves the row's height to the text.
  item->leading = tk::make<tk::SizedBox>(RailGeometry::kLane, 0.0);
  if (!subtitle.isEmpty() || !labels.empty())
    item->subtitle = tk::make<tk::DefaultTextStyle>(subtitleStyle, tk::make<RecordLabelLine>(subtitle, labels, true));
  if (trailing) {
    tk::TextStyle style = subtitleStyle;
    if (trailingColor) style.color = *trailingColor;
    item->trailing = tk::make<tk::Text>(*trailing, style);
  }

  auto painter = std::make_shared<_RailPainter>();
  // Starts from the list's inner inset, which has to match where the item puts its leading part,
  // or the dot leaves the lane.
  painter->railX = tavik::ListInsets::of(context).inner + RailGeometry::kCentre;
  painter->subtitleOffset = below;
  painter->ringColor = scheme.outline;
  painter->lineColor = tavik::Divider::colorOf(context);
  // A step sets no dot colour, and the painter takes that as the sign to draw a ring.
  if (mark == RailMark::end) painter->dotColor = scheme.primary;
  if (mark == RailMark::error) painter->dotColor = scheme.error;
  painter->lineAbove = !isFirst;
  painter->lineBelow = !isLast;
  painter->rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  auto paint = tk::make<tk::CustomPaint>(nullptr, item);
  // In the foreground the rail is drawn after the item, so nothing the item paints can cover it.
  paint->foregroundPainter = painter;
  return paint;
}

WidgetRef FigureCard::build(tk::BuildContext& context) const {
  const tk::TextStyle captionStyle = tavik::TextStyleExtension::toTabular(tavik::BuildContextExtension::listCaptionStyle(context));
  auto captionText = tk::make<tk::Text>(caption, captionStyle);
  captionText->maxLines = 1;
  captionText->overflow = tk::TextOverflow::ellipsis;
  std::vector<WidgetRef> captionRow;
  if (glyph) {
    captionRow.push_back(tk::make<tavik::GlyphIcon>(*glyph, std::nullopt, 14.0, captionStyle.color));
    captionRow.push_back(tk::make<tk::SizedBox>(4.0, std::nullopt));
  }
  // Only the caption gives way: in a narrow card it is cut with an ellipsis while the glyph keeps
  // its 14.
  captionRow.push_back(tk::make<tk::Flexible>(captionText));
  tk::TextStyle figureStyle = tavik::TextStyleExtension::toTabular(tavik::AppTextStyleExt::of(tavik::AppTextStyle::headline, context, true));
  auto figureText = tk::make<tk::Text>(figure, figureStyle);
  figureText->maxLines = 1;
  std::vector<WidgetRef> column{tk::make<tk::Row>(std::move(captionRow)), tk::make<tk::SizedBox>(std::nullopt, 2.0), figureText};
  for (const WidgetRef& e : extra) {
    column.push_back(tk::make<tk::SizedBox>(std::nullopt, 2.0));
    column.push_back(e);
  }
  auto col = tk::make<tk::Column>(std::move(column));
  col->crossAxisAlignment = tk::CrossAxisAlignment::start;
  col->mainAxisSize = tk::MainAxisSize::min;
  auto card = tk::make<tavik::Card>(col);
  card->radius = 20.0;
  card->padding = tk::EdgeInsets{16, 12, 16, 12};
  return card;
}

WidgetRef TrackerTraffic::build(tk::BuildContext& context) const {
  constexpr double kLineGap = 2;  // logical px between the speed and the total
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  auto style = [&](tavik::AppTextStyle s, bool emphasized, QColor color) {
    tk::TextStyle t = tavik::TextStyleExtension::toTabular(tavik::AppTextStyleExt::of(s, context, emphasized));
    t.color = color;
    return t;
  };
  const TrafficShow total = traffic(double(info.upload + info.download));
  std::vector<WidgetRef> lines;
  // An open connection shows its speed first with the total smaller beneath it. A closed one has
  // no speed to show, so the total takes the one line and the footnote size.
  if (info.isOpen()) {
    lines.push_back(recordTextLine(trackerSpeedText(info), style(tavik::AppTextStyle::footnote, true, scheme.onSurface)));
    lines.push_back(tk::make<tk::SizedBox>(0.0, kLineGap));
    lines.push_back(recordTextLine(total.value + total.unit, style(tavik::AppTextStyle::caption2, false, scheme.onSurfaceVariant)));
  } else {
    lines.push_back(recordTextLine(total.value + total.unit, style(tavik::AppTextStyle::footnote, false, scheme.onSurfaceVariant)));
  }
  auto column = tk::make<tk::Column>(lines);
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::end;
  return column;
}

WidgetRef TrackerTrafficSummary::build(tk::BuildContext& context) const {
  const AppLocalizations l10n = AppLocalizations::of(context);
  const tk::TextStyle captionStyle = tavik::TextStyleExtension::toTabular(tavik::BuildContextExtension::listCaptionStyle(context));
  auto cell = [&](const Glyph& glyph, const QString& label, qint64 bytes, std::optional<qint64> speed) -> WidgetRef {
    std::vector<WidgetRef> extra;
    if (speed) extra.push_back(tk::make<tk::Text>(show(traffic(double(*speed))) + QStringLiteral("/s"), captionStyle));
    return tk::make<tk::Expanded>(tk::make<FigureCard>(glyph, label, show(traffic(double(bytes))), std::move(extra)));
  };
  const bool open = info.isOpen();
  // An open connection without a measured speed passes 0 rather than nothing, so both cards keep
  // their speed line even if only one direction has been measured. A closed one passes nothing,
  // and the line is left out.
  return tk::make<tk::Row>(std::vector<WidgetRef>{
      cell(downArrowGlyph(), l10n.trafficDownload(), info.download, open ? std::optional<qint64>(info.downloadSpeed.value_or(0)) : std::nullopt),
      tk::make<tk::SizedBox>(8.0, std::nullopt),
      cell(upArrowGlyph(), l10n.trafficUpload(), info.upload, open ? std::optional<qint64>(info.uploadSpeed.value_or(0)) : std::nullopt)});
}

WidgetRef textWell(tk::BuildContext& context, const QString& text, double size) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::BoxDecoration box;
  box.color = scheme.surfaceContainerHighest;
  box.borderRadius = tk::BorderRadius::circular(size / 4);
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::headline, context, true);
  // Long texts (a four-letter record type) take the smaller size.
  style.fontSize = size * (text.size() > 3 ? 0.3 : 0.45);
  style.color = scheme.onSurfaceVariant;
  auto label = tk::make<tk::Text>(text, style);
  label->maxLines = 1;
  return tk::make<tk::SizedBox>(size, size, tk::make<tk::DecoratedBox>(box, tk::make<tk::Center>(label)));
}

WidgetRef failureRow(tk::BuildContext& context, const QString& title, const QString& message) {
  const QColor error = tavik::BuildContextExtension::colorScheme(context).error;
  auto row = tk::make<tavik::DecorationListItem>(tk::make<tk::Text>(title));
  row->leading = tk::make<tavik::GlyphIcon>(AppGlyphs::alert(), std::nullopt, std::nullopt, error);
  auto value = tk::make<tk::Text>(message);
  value->maxLines = 3;
  value->overflow = tk::TextOverflow::ellipsis;
  row->subtitle = value;
  // A tap copies the whole message, though the row shows three lines at most. Both lambdas hold it
  // by value, as they run after this function has returned and the outer one runs again on each
  // tap.
  row->onTap = [message] { appRuns().safeRun([message] { return dialogs().copy(message); }); };
  return row;
}

const Glyph& filterGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M4 5.5H20L14 12.5V18.5L10 20V12.5Z"}});
  return glyph;
}

WidgetRef TrackerWellScope::wellOf(tk::BuildContext& context, const TrackerInfo& info, double size, bool showActive) {
  // The nearest scope decides, provided it has a builder; otherwise the well shows a letter, and
  // showActive has no effect.
  if (const auto* scope = context.getInheritedWidgetOfExactType<TrackerWellScope>(); scope && scope->builder)
    return scope->builder(info, size, showActive);
  return textWell(context, trackerWellLetter(info), size);
}

WidgetRef RelatedConnectionRow::build(tk::BuildContext& context) const {
  const AppLocalizations l10n = AppLocalizations::of(context);
  auto titleText = tk::make<tk::Text>(info.metadata.process.isEmpty() ? info.metadata.host : info.metadata.process);
  titleText->maxLines = 1;
  titleText->overflow = tk::TextOverflow::ellipsis;
  auto item = tk::make<ListItem>(titleText);
  item->leading = TrackerWellScope::wellOf(context, info, 24, false);
  // A failure replaces the lifetime line: the row names its kind and shows neither chain nor
  // endpoint.
  if (info.failure) {
    item->subtitle = tk::make<RecordLabelLine>(
        QString(), std::vector<WidgetRef>{recordToneChip(context, {label(info.failure->kind), RecordTone::error})}, true);
  } else {
    // The builder is handed the lifetime text and a context of its own, so it looks up the words
    // there and keeps a copy of the connection.
    item->subtitle = tk::make<TrackerLifetime>(info, [info = info](tk::BuildContext& c, const QString& lifetime) -> WidgetRef {
      const AppLocalizations words = AppLocalizations::of(c);
      std::vector<WidgetRef> labels;
      // The front of the chain is the proxy that carried the connection, the last stop of the path
      // section. An empty name gets no chip.
      if (!info.chains.isEmpty() && !info.chains.front().isEmpty()) labels.push_back(recordToneChip(c, {info.chains.front()}));
      labels.push_back(recordToneChip(
          c, {(info.isOpen() ? words.connectionsActive() : words.connectionClosed()) + QLatin1Char(' ') + lifetime}));
      return tk::make<RecordLabelLine>(trackerEndpointText(info.metadata.destinationIP, info.metadata.destinationPort),
                                       std::move(labels), true);
    });
  }
  item->trailing = tk::make<tk::Padding>(ListItem::chevronPaddingOf(context),
                                         tk::make<tavik::GlyphIcon>(forwardChevronGlyph()));
  item->onTap = [&context, info = info, title = l10n.details(l10n.connection())] { openTrackerInfo(context, info, title); };
  return item;
}

WidgetRef RelatedConnections::build(tk::BuildContext&) const {
  std::vector<WidgetRef> rows;
  for (const QString& id : ids)
    rows.push_back(tk::make<LoggedConnection>(
        id,
        [](tk::BuildContext&, const std::optional<TrackerInfo>& info) -> WidgetRef {
          // A connection missing from the log shrinks to nothing, but its entry stays, so the row
          // can appear once the log has it.
          return info ? WidgetRef(tk::make<RelatedConnectionRow>(*info)) : tk::SizedBox::shrink();
        },
        std::make_shared<tk::ValueKey<QString>>(id)));
  // Each row is keyed by its id, which ties its state to the connection when ids are added or
  // reordered; an id should therefore appear once in the list.
  WidgetRef section = tavik::generateSection(rows, sectionAt(atTop, title));
  if (!onOpen) return section;
  // A selection that selects nothing: opening a row calls onOpen instead of opening a sheet.
  static const auto none = std::make_shared<SelectedConnection>();
  return tk::make<TrackerSelection>(none, onOpen, section);
}

}  // namespace ov
