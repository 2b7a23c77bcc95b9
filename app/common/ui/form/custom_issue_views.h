#pragma once

// The problems of a field-by-field profile on screen: the information button of a list row,
// the error banner at the top of an editor (also pinned over a scroll view), and the
// "Can't save" alert of a blocked save.

#include <QList>
#include <QString>

#include "app/models/custom_issue.h"
#include "toolkit/foundation/future.h"
#include "toolkit/widgets/component.h"

namespace ov {

class CustomIssueButton final : public tk::StatelessWidget {
 public:
  explicit CustomIssueButton(QList<CustomIssue> issues) : issues(std::move(issues)) {}
  QList<CustomIssue> issues;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Nothing, and no height, for no issues.
class CustomIssuesBanner final : public tk::StatelessWidget {
 public:
  explicit CustomIssuesBanner(QList<CustomIssue> issues, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), issues(std::move(issues)) {}
  QList<CustomIssue> issues;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The banner pinned to the top of a scroll view, inside the page's list insets.
class SliverCustomIssuesBanner final : public tk::StatelessWidget {
 public:
  explicit SliverCustomIssuesBanner(QList<CustomIssue> issues) : issues(std::move(issues)) {}
  QList<CustomIssue> issues;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The alert "Can't save" with `text` and one "Confirm" button; completes when it closes.
tk::Future<std::optional<bool>> showSaveBlocked(tk::BuildContext& context, const QString& text);

}  // namespace ov
