#include "app/features/mitm/ui/module_editor.h"

namespace ov {

QCoro::Task<void> openMitmModuleEditor(tk::BuildContext&, std::optional<MitmModule>, MitmAttachmentBytes, MitmTextEdit) {
  co_return;
}

QCoro::Task<void> addMitmModuleLine(tk::BuildContext&, tavik::ViewGuard::Token, std::optional<MitmModule>, QString,
                                    QString, MitmAttachmentBytes) {
  co_return;
}

}  // namespace ov
