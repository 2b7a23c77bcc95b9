#pragma once

// What the module editor stores: the text of a new module, and a save that makes or edits the
// module and then attaches the given files one after the other.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "app/common/ordered_map.h"
#include "app/models/mitm_module.h"

namespace ov {

class MitmModulesAction;

// File name to bytes, attached after each successful save in this order.
using MitmAttachmentBytes = OrderedMap<QString, QByteArray>;

// A name line, an empty description, an empty "[URL Rewrite]" section and a "[MITM]" section
// that appends no host.
QString mitmModuleTemplate(const QString& name);

// `create` for a new module (none), else `edit`; then each attachment in order. The saved record
// is the result; a failure (the text too large, an attachment over the limit) propagates, and
// what was saved before it stays saved.
QCoro::Task<MitmModule> saveMitmModule(MitmModulesAction& action, std::optional<MitmModule> module, QString text,
                                       MitmAttachmentBytes attachments);

}  // namespace ov
