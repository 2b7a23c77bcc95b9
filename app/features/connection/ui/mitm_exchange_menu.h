#pragma once

// The more-actions menu of a captured exchange: copy its link, copy it as cURL, copy the raw
// request or response or the response body, export a HAR file, and add a reject or map-local rule
// to a local MITM module through the module editor (a Stash override gets the line on the clipboard). Copies and exports first warn, once per run,
// that captured traffic can hold private data. Needs: a fetch of the current exchange, the local
// modules (watchLocalMitmModules) and four figures of the exchange; bodies come from the core.

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/models/capture_records.h"
#include "app/models/mitm_module.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/framework.h"

namespace ov {

class StateWatches;

// The exchange the menu acts on, asked when an item is chosen; none once the core forgot it.
using MitmExchangeFetch = std::function<QCoro::Task<std::optional<MitmExchange>>()>;

// The stored modules without a source URL, in stored order; empty while loading or failed.
QList<MitmModule> watchLocalMitmModules(StateWatches& watches, const tk::BuildContext& context);

// `alive`: the view the menu belongs to is still mounted (the context is used only then).
std::vector<tavik::PopupMenuItem> mitmExchangeMenuItems(tk::BuildContext& context, tavik::ViewGuard::Token alive,
                                                        MitmExchangeFetch fetch,
                                                        QList<MitmModule> localModules, bool pending, qint64 responseSize,
                                                        qint64 status, QString url);

}  // namespace ov
