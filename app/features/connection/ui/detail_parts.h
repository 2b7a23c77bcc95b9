#pragma once

// Parts the connection and DNS details are made of: a row of a vertical timeline rail, figure
// cards with a connection's traffic, the app well scope the page fills, and the connections
// related to a DNS query. Needs: what each is given; related connections watch the connection
// log (requestsProvider) for their own ids only.

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/features/connection/tracker_timeline.h"
#include "app/models/common/tracker_info.h"
#include "app/models/glyph.h"
#include "app/tavik_ui/lists/sections.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

namespace ov {

// The rail's geometry, logical px: its centre sits this far past the row's list inset.
struct RailGeometry {
  static constexpr double kLane = 24;
  static constexpr double kCentre = 12;
  static constexpr double kRingRadius = 4.15;
  static constexpr double kRingStroke = 1.7;
  static constexpr double kDiscRadius = 5;
  static constexpr double kLineWidth = 1.5;
  static constexpr double kGap = 8;  // from the dot's centre to the line's end
  // The dot's centre y: level with the title, above the subtitle block of height `below`.
  static double dotY(double rowHeight, double below) { return (rowHeight - below) / 2; }
};

// One row of a vertical rail: a title, an optional subtitle and labels, an optional trailing
// text, the dot for its mark and the line joining it to the rows above and below.
class TrackerRailRow final : public tk::StatelessWidget {
 public:
  TrackerRailRow(QString title, QString subtitle, std::vector<tk::WidgetRef> labels, RailMark mark, bool isFirst,
                 bool isLast, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), title(std::move(title)), subtitle(std::move(subtitle)),
        labels(std::move(labels)), mark(mark), isFirst(isFirst), isLast(isLast) {}
  QString title;
  QString subtitle;
  std::vector<tk::WidgetRef> labels;
  std::optional<QString> trailing;
  std::optional<QColor> trailingColor;  // none: the subtitle colour
  RailMark mark;
  bool isFirst;
  bool isLast;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A card with a caption (and its glyph), one large figure and extra lines under it.
class FigureCard final : public tk::StatelessWidget {
 public:
  FigureCard(std::optional<Glyph> glyph, QString caption, QString figure, std::vector<tk::WidgetRef> extra = {})
      : glyph(std::move(glyph)), caption(std::move(caption)), figure(std::move(figure)), extra(std::move(extra)) {}
  std::optional<Glyph> glyph;
  QString caption;
  QString figure;
  std::vector<tk::WidgetRef> extra;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The compact traffic at the end of a connection row: an open connection's speed over its total,
// a closed one's total alone.
class TrackerTraffic final : public tk::StatelessWidget {
 public:
  explicit TrackerTraffic(TrackerInfo info) : info(std::move(info)) {}
  TrackerInfo info;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Download and upload cards side by side; the speeds only while the connection is open.
class TrackerTrafficSummary final : public tk::StatelessWidget {
 public:
  explicit TrackerTrafficSummary(TrackerInfo info, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)) {}
  TrackerInfo info;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// How the page draws a connection's app well (its icon, with the active dot when asked). Without
// a scope, the letter well: the first character of the process or the title, upper-cased.
class TrackerWellScope final : public tk::InheritedWidget {
 public:
  using Builder = std::function<tk::WidgetRef(const TrackerInfo&, double size, bool showActive)>;
  TrackerWellScope(Builder builder, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), builder(std::move(builder)) {}
  Builder builder;
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  static tk::WidgetRef wellOf(tk::BuildContext& context, const TrackerInfo& info, double size, bool showActive);
};

// Section options: at the page's top or not, with a title or without.
tavik::SectionOptions sectionAt(bool atTop, std::optional<QString> title = std::nullopt);

// A small label chip in its tone's colours.
tk::WidgetRef recordToneChip(tk::BuildContext& context, const TonedText& label);

// Builds from the log's information for one id (none once the log drops it), rebuilding only
// when that connection's information changes.
class LoggedConnection final : public tk::StatefulWidget {
 public:
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, const std::optional<TrackerInfo>&)>;
  LoggedConnection(QString id, Builder builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), id(std::move(id)), builder(std::move(builder)) {}
  QString id;
  Builder builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A square inset well showing a short text (a letter, a record type) at `size`.
tk::WidgetRef textWell(tk::BuildContext& context, const QString& text, double size);
// A stacked, copyable row led by a warning glyph in the error colour: why something failed.
tk::WidgetRef failureRow(tk::BuildContext& context, const QString& title, const QString& message);
// The filter glyph of "only this" menu entries.
const Glyph& filterGlyph();


// One row per id, each watching the log for its id and gone when the log drops it. With
// `onOpen`, opening a row calls it instead of opening a sheet.
class RelatedConnections final : public tk::StatelessWidget {
 public:
  RelatedConnections(QString title, QList<QString> ids, std::function<void(const TrackerInfo&)> onOpen = {},
                     tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), title(std::move(title)), ids(std::move(ids)), onOpen(std::move(onOpen)) {}
  QString title;
  QList<QString> ids;
  std::function<void(const TrackerInfo&)> onOpen;
  bool atTop = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class RelatedConnectionRow final : public tk::StatelessWidget {
 public:
  explicit RelatedConnectionRow(TrackerInfo info, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)) {}
  TrackerInfo info;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
