#pragma once

// The overview of a field-by-field profile's page, for the profile id its page publishes: the
// banner counting the items with issues, and one row per section (rules, external resources,
// DNS, more) with its count or status; a row opens its section's page. "More" opens a page of
// the dialers, NTP, sniffer and TUN rows above the profile's exits.

#include <QString>

#include <optional>

#include "toolkit/widgets/component.h"

namespace ov {

class CustomProfileOverview final : public tk::StatefulWidget {
 public:
  explicit CustomProfileOverview(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A count (empty when absent); with issues above 0, "issues / count" in the error colour.
class CustomCountText final : public tk::StatelessWidget {
 public:
  CustomCountText(std::optional<int> count, int issues) : count(count), issues(issues) {}
  std::optional<int> count;
  int issues;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A status in the error colour with issues, else the tertiary colour when enabled, else muted.
class CustomStatusText final : public tk::StatelessWidget {
 public:
  CustomStatusText(QString text, bool enabled, bool hasIssues) : text(std::move(text)), enabled(enabled), hasIssues(hasIssues) {}
  QString text;
  bool enabled;
  bool hasIssues;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
