#pragma once

// The small labels of a connection row: its failure kind (error tone) and, for a folded repeat
// group, "×n". The repeat counts reach the rows through a scope read per id, so a change of one
// group rebuilds only the rows of that group.

#include <QHash>
#include <QList>
#include <QString>

#include "app/enum/record_list.h"
#include "app/models/common/tracker_info.h"
#include "toolkit/widgets/inherited.h"

namespace ov {

class TrackerRepeats final : public tk::InheritedWidget {
 public:
  TrackerRepeats(QHash<QString, qsizetype> counts, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), counts(std::move(counts)) {}
  QHash<QString, qsizetype> counts;  // connection id → repeats folded into it
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  bool updateShouldNotifyDependent(const tk::InheritedWidget& old, const std::vector<QVariant>& ids) const override;
  // The repeat count of `id`, 1 without a scope or when it is not folded; depends on `id` alone.
  static qsizetype of(tk::BuildContext& context, const QString& id);
};

struct TrackerLabel {
  QString text;
  RecordTone tone = RecordTone::neutral;
  friend bool operator==(const TrackerLabel&, const TrackerLabel&) = default;
};

// The failure kind when `failure` and the connection failed, then "×n" from two repeats on.
QList<TrackerLabel> trackerLabels(tk::BuildContext& context, const TrackerInfo& info, bool failure = true);

}  // namespace ov
