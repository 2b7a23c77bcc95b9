#include "app/features/mitm/ui/module_editor.h"

#include "app/common/async.h"
#include "app/common/path.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/features/mitm/ui/consent_dialog.h"
#include "app/l10n/locale.h"
#include "app/models/mitm_modules/writers.h"
#include "app/providers/actions/mitm_modules.h"
#include "app/providers/mitm.h"
#include "app/tavik_ui/routes/navigator.h"

namespace ov {

namespace {

// A failed save is shown by the loading run and leaves the page open with its text; a saved
// module closes the page and is offered for consent when it waits for it.
QCoro::Task<bool> saveFromModuleEditor(ProviderContainer* container, std::optional<MitmModule> module,
                                       MitmAttachmentBytes attachments, EditorContentRef content,
                                       tk::BuildContext* page) {
  auto reading = content->readText();
  QString text = co_await std::move(reading);
  const std::shared_ptr<MitmModulesAction> action = container->read(mitmModulesActionProvider);
  auto save = [action, module, text = std::move(text), attachments]() {
    return saveMitmModule(*action, module, text, attachments);
  };
  auto saving = appRuns().loadingRun(std::move(save), LoadingTag::mitm);
  const std::optional<MitmModule> saved = co_await std::move(saving);
  if (!saved) co_return false;
  closeEditorPage(*page);
  auto offering = offerMitmModule(*container, *saved);
  co_await std::move(offering);
  co_return true;
}

}  // namespace

QCoro::Task<void> openMitmModuleEditor(tk::BuildContext& context, std::optional<MitmModule> module,
                                       MitmAttachmentBytes attachments, MitmTextEdit edit) {
  if (!context.mounted()) co_return;
  const AppLocalizations l10n = AppLocalizations::of(context);
  ProviderContainer* container = &StateScope::containerOf(context);
  auto page = tk::make<EditorPage>(module ? module->name : l10n.mitmNewModule());
  page->language = Language::ini;
  page->schema = EditorSchema::config;
  if (module)
    page->open = [path = appPath().mitmModulesDirPath() + u'/' + module->fileName()] { return openEditorFile(path); };
  else
    page->text = mitmModuleTemplate(l10n.mitmModule());
  page->edit = std::move(edit);
  page->onSave = [container, module, attachments](tk::BuildContext& c, QString, EditorContentRef content) -> QCoro::Task<void> {
    auto saving = saveFromModuleEditor(container, module, attachments, std::move(content), &c);
    co_await std::move(saving);
  };
  // "Confirm" starts the save, which closes the page once it succeeds; the page stays for now.
  page->onPop = [container, module, attachments](tk::BuildContext& c, QString, EditorContentRef content) -> QCoro::Task<bool> {
    tk::BuildContext* editor = &c;
    auto asking = awaitable(dialogs().showSaveChanges());
    const std::optional<bool> answer = co_await std::move(asking);
    if (!answer) co_return false;
    if (!*answer) co_return true;
    saveFromModuleEditor(container, module, attachments, std::move(content), editor);
    co_return false;
  };
  auto pushing = awaitable(tavik::BaseNavigator::push<bool>(context, page));
  co_await std::move(pushing);
}

QCoro::Task<void> addMitmModuleLine(tk::BuildContext& context, tavik::ViewGuard::Token alive,
                                    std::optional<MitmModule> target, QString section, QString line,
                                    MitmAttachmentBytes attachments) {
  tk::BuildContext* host = &context;
  if (target) {
    const QString path = appPath().mitmModulesDirPath() + u'/' + target->fileName();
    auto read = [path]() { return compute(readMitmModuleText, path); };
    auto reading = appRuns().safeRun(std::move(read));
    const std::optional<QString> text = co_await std::move(reading);
    if (!text) co_return;
    if (!mitmAddLine(*text, section, line)) {
      auto copying = appRuns().safeRun([line] { return dialogs().copy(line); });
      if (co_await std::move(copying)) dialogs().showBanner(currentAppLocalizations().mitmRuleCopiedForStash());
      co_return;
    }
  }
  if (!alive) co_return;
  MitmTextEdit edit = [section, line](const QString& text) { return mitmAddLine(text, section, line).value_or(text); };
  auto opening = openMitmModuleEditor(*host, std::move(target), std::move(attachments), std::move(edit));
  co_await std::move(opening);
}

}  // namespace ov
