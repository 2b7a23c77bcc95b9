#pragma once

#include "toolkit/widgets/component.h"

namespace ov {

// The proxy groups of the running configuration as a grid of tiles that open the proxies sheet;
// in the narrow layout's density it is the summary card.
class ProxyGroupsCard final : public tk::StatefulWidget {
 public:
  explicit ProxyGroupsCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

// How many proxy groups there are, beside a stack of their icons.
class ProxyGroupsSummaryCard final : public tk::StatefulWidget {
 public:
  explicit ProxyGroupsSummaryCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
