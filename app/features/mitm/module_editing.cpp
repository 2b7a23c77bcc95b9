#include "app/features/mitm/module_editing.h"

#include "app/providers/actions/mitm_modules.h"

namespace ov {

QString mitmModuleTemplate(const QString& name) {
  return QStringLiteral("#!name=") + name + QStringLiteral("\n#!desc=\n\n[URL Rewrite]\n\n[MITM]\nhostname = %APPEND%\n");
}

QCoro::Task<MitmModule> saveMitmModule(MitmModulesAction& action, std::optional<MitmModule> module, QString text,
                                       MitmAttachmentBytes attachments) {
  auto saving = module ? action.edit(*module, std::move(text)) : action.create(std::move(text));
  const MitmModule saved = co_await std::move(saving);
  for (const auto& [name, bytes] : attachments) {
    auto attaching = action.attach(saved, name, bytes);
    co_await std::move(attaching);
  }
  co_return saved;
}

}  // namespace ov
