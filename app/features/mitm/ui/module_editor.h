#pragma once

// The text editor of one MITM module, opened for a new module or a stored one. Saving stores
// the text through the module store, attaches the given files one after the other, closes the
// page and offers the consent question when the saved module waits for it. A failed save is
// shown and leaves the editor open with its text.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

#include "app/features/mitm/module_editing.h"
#include "app/models/mitm_module.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/framework.h"

namespace ov {

// Applied once to the loaded text; the result is shown as an unsaved change.
using MitmTextEdit = std::function<QString(const QString&)>;

// Pushes the editor on the navigator nearest to `context` (at once, before any wait) for
// `module`, or for a new module from the template when none; completes when the page closes.
QCoro::Task<void> openMitmModuleEditor(tk::BuildContext& context, std::optional<MitmModule> module,
                                       MitmAttachmentBytes attachments = {}, MitmTextEdit edit = {});

// Adds `line` to `section` of `target` (a new module from the template when none) and opens the
// editor on the result; nothing is stored until the user saves. A target that is a YAML override
// cannot take a line: the line goes to the clipboard with a banner saying so. `alive` belongs to
// the view whose `context` is used; the editor opens only while it holds after reading the
// target's file. An unreadable file is shown as an error banner.
QCoro::Task<void> addMitmModuleLine(tk::BuildContext& context, tavik::ViewGuard::Token alive,
                                    std::optional<MitmModule> target, QString section, QString line,
                                    MitmAttachmentBytes attachments = {});

}  // namespace ov
