/*
 * Turns a connection's failure and repeat count into short toned labels. Counts are read through
 * an inherited scope with the connection id as the dependency, and the scope compares old and new
 * counts for just the ids a dependant asked for.
 */
#include "app/features/connection/ui/tracker_labels.h"

#include "app/common/l10n_labels.h"

namespace ov {

bool TrackerRepeats::updateShouldNotify(const tk::InheritedWidget& old) const {
  return static_cast<const TrackerRepeats&>(old).counts != counts;
}

// A missing id counts as 1, as in `of`: going from absent to 1 rebuilds nothing, going from 3 to 4
// does.
bool TrackerRepeats::updateShouldNotifyDependent(const tk::InheritedWidget& old, const std::vector<QVariant>& ids) const {
  const auto& before = static_cast<const TrackerRepeats&>(old).counts;
  for (const QVariant& id : ids) {
    const QString key = id.toString();
    if (before.value(key, 1) != counts.value(key, 1)) return true;
  }
  return false;
}

qsizetype TrackerRepeats::of(tk::BuildContext& context, const QString& id) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<TrackerRepeats>(QVariant(id));
  return scope ? scope->counts.value(id, 1) : 1;
}

QList<TrackerLabel> trackerLabels(tk::BuildContext& context, const TrackerInfo& info, bool failure) {
  // Read before any condition, so a row without a repeat label still depends on its id and is
  // rebuilt when its count reaches 2.
  const qsizetype repeats = TrackerRepeats::of(context, info.id);
  QList<TrackerLabel> labels;
  if (failure && info.failure) labels.append({label(info.failure->kind), RecordTone::error});
  if (repeats >= 2) labels.append({QStringLiteral("×%1").arg(repeats), RecordTone::neutral});
  return labels;
}

}  // namespace ov
