#pragma once

// The "Error details" sheet page of a batch that failed: one list section per failure message,
// in the order each message first occurs, whose rows are the labels that failed with it and
// whose footer is the message. All of it can be selected.

#include "app/models/common_records.h"
#include "toolkit/widgets/component.h"

#include <QList>
#include <QString>

#include <vector>

namespace ov {

struct FailureGroup {
  QString message;
  QStringList labels;
  bool operator==(const FailureGroup&) const = default;
};

// The failures grouped by message: groups in order of first occurrence, labels in list order.
std::vector<FailureGroup> groupFailures(const QList<UpdatingMessage>& failures);

class _FailureDetailsSheet final : public tk::StatelessWidget {
 public:
  explicit _FailureDetailsSheet(QList<UpdatingMessage> failures) : failures(std::move(failures)) {}
  QList<UpdatingMessage> failures;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
