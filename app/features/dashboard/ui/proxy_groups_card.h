#pragma once

#include <QString>

#include <optional>

#include "toolkit/foundation/future.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The proxy groups of the running configuration as a grid of tiles, each opening the proxies
// sheet on its group; in the narrow layout's density it is the summary card.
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

// Opens the proxies view in its sheet form, first making `groupName` the current group when
// given; the proxies search is cleared while the sheet is open and put back when it closes.
tk::Future<std::optional<bool>> showProxiesSheet(tk::BuildContext& context, std::optional<QString> groupName = std::nullopt);

}  // namespace ov
