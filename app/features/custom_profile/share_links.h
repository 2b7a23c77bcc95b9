#pragma once

// Saving the custom proxies' share-link text: the changed lines decoded and checked by the core
// with one call each (unchanged lines are never sent), the dropped proxies' old links decoded
// with a third, and the question asked before proxies are deleted. A line the core is never
// given (too long, or holding a NUL) reads as a line that yields no proxy.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/json.h"
#include "app/core/core_handler_interface.h"
#include "app/l10n/l10n.h"
#include "app/models/custom_proxy.h"
#include "app/models/share_link.h"

namespace ov {

// The longest line sent to the core, in UTF-8 bytes.
inline constexpr qsizetype kMaxShareLinkLineBytes = 64 * 1024;

// The core calls a save makes.
struct ShareLinkCore {
  std::function<QCoro::Task<QList<QList<CoreJsonMap>>>(QList<QString>)> decode;
  std::function<QCoro::Task<CoreIssueMap>(QList<Json>)> validate;
  static ShareLinkCore of(std::shared_ptr<CoreHandlerInterface> core);
};

// Line number to the definitions the line decodes to. Fails with a MessageException "Line n: …"
// naming the first line in text order that yields no proxy, else the line of the first
// definition the core rejects, with the core's message.
QCoro::Task<QHash<qint64, QList<Json>>> decodeShareLinkLines(ShareLinkCore core, QList<ShareLinkLine> pending,
                                                             AppLocalizations t);

// The complete new list for the edited text (`edit`), made with at most three core calls.
QCoro::Task<QList<CustomProxy>> shareLinkEditResult(ShareLinkCore core, ShareLinkEdit edit, QSet<QString> groupNames,
                                                    AppLocalizations t);

// The question before storing `next` over `previous`: none when no proxy is deleted.
std::optional<QString> proxiesReplacedQuestion(const QList<CustomProxy>& previous, const QList<CustomProxy>& next,
                                               const AppLocalizations& t);

}  // namespace ov
