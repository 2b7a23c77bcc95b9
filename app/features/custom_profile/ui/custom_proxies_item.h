#pragma once

// One row of the custom proxies page: the proxy's name ("-" when empty) over its type, its
// issue button when it has issues, and its check box. A tap toggles the selection while the page
// is selecting, else opens the proxy.

#include <QList>

#include <functional>

#include "app/models/custom_issue.h"
#include "app/models/custom_proxy.h"
#include "toolkit/widgets/component.h"

namespace ov {

class CustomProxyItem final : public tk::StatelessWidget {
 public:
  CustomProxyItem(CustomProxy proxy, QList<CustomIssue> issues, bool selecting, bool selected,
                  std::function<void()> onToggle, std::function<void()> onEdit, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), proxy(std::move(proxy)), issues(std::move(issues)), selecting(selecting),
        selected(selected), onToggle(std::move(onToggle)), onEdit(std::move(onEdit)) {}
  CustomProxy proxy;
  QList<CustomIssue> issues;
  bool selecting;
  bool selected;
  std::function<void()> onToggle;
  std::function<void()> onEdit;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
