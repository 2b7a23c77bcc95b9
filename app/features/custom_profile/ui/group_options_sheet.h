#pragma once

// The sheets of the group editor's rows, each the app's selection sheet on the next page of the
// editor's sheet: the add sheet of the optional settings (a picked entry leaves it; it closes
// after the last) and the pickers of the type, the strategy, the default selection and the
// empty fallback (a pick closes the page and is handed on; leaving without one hands on nothing).

#include <QList>
#include <QString>

#include <functional>

#include "app/enum/proxy_group.h"
#include "app/features/custom_profile/group_options.h"
#include "toolkit/widgets/component.h"

namespace ov {

void showAddGroupOptionSheet(tk::BuildContext& context, const QList<GroupOption>& addable,
                             std::function<void(GroupOption)> onAdded);
// Every type but Relay, the current one marked.
void showGroupTypeSheet(tk::BuildContext& context, GroupType current, std::function<void(GroupType)> onPicked);
void showStrategySheet(tk::BuildContext& context, LoadBalanceStrategy current,
                       std::function<void(LoadBalanceStrategy)> onPicked);
// "Default" (empty text), then the edited group's proxies, followed while the sheet is open.
void showDefaultSelectedSheet(tk::BuildContext& context, std::function<void(QString)> onPicked);
// The built-in targets, then the profile's proxies that some group lists, followed while open.
void showEmptyFallbackSheet(tk::BuildContext& context, qint64 profileId, QString current,
                            std::function<void(QString)> onPicked);

}  // namespace ov
