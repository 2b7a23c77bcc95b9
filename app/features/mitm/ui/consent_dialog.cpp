#include "app/features/mitm/ui/consent_dialog.h"

#include "app/common/ui/dialogs.h"
#include "app/l10n/locale.h"
#include "app/providers/actions/mitm_modules.h"
#include "app/providers/config.h"
#include "app/providers/mitm.h"
#include "app/providers/profile_state.h"

namespace ov {

namespace {

// The content as the dialog reads it; none when the file is missing, unreadable or refused.
QCoro::Task<std::optional<MitmModuleContent>> consentContentOf(ProviderContainer& container, qint64 id) {
  // Held while waiting, so that the family member is not dropped before it completes.
  ProviderSubscription hold = container.listen(mitmModuleContentProvider(id), [](const auto&, const auto&) {});
  SharedFuture<std::optional<MitmModuleContent>> reading = container.future(mitmModuleContentProvider(id));
  std::optional<MitmModuleContent> content;
  try {
    content = co_await reading;
  } catch (const std::exception&) {
    content.reset();
  }
  hold.close();
  co_return content;
}

}  // namespace

tk::TextSpan mitmConsentText(const MitmConsentQuestion& question) {
  tk::TextSpan text;
  if (!question.warning.isEmpty()) {
    tk::TextStyle strong;
    strong.fontWeight = 600;
    text.children.emplace_back(question.warning + QStringLiteral("\n\n"), strong);
  }
  text.children.emplace_back(question.body);
  return text;
}

QCoro::Task<bool> answerMitmModule(ProviderContainer& container, MitmModule module) {
  const std::shared_ptr<MitmModulesAction> action = container.read(mitmModulesActionProvider);
  const ProfileOverrides overrides = container.read(profileOverridesProvider(container.read(currentProfileIdProvider)));
  const OrderedMap<QString, QString> hosts = container.read(patchClashConfigProvider).hosts;
  auto reading = consentContentOf(container, module.id);
  const std::optional<MitmModuleContent> content = co_await std::move(reading);
  const AppLocalizations l10n = currentAppLocalizations();
  const MitmConsentQuestion question = mitmConsentQuestion(l10n, module, content, hosts, overrides);
  if (!question.needed) {
    auto recording = action->recordConsent(module.id, false);
    co_await std::move(recording);
    co_return true;
  }
  MessageOptions options;
  options.title = question.title;
  options.confirmText = l10n.turnOn();
  auto asking = awaitable(dialogs().showMessage(mitmConsentText(question), options));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!answer) co_return false;
  auto recording = action->recordConsent(module.id, question.asks, *answer);
  co_await std::move(recording);
  co_return true;
}

QCoro::Task<void> offerMitmModule(ProviderContainer& container, MitmModule module) {
  if (module.enabled || module.accepted || !module.needsConsent()) co_return;
  auto answering = answerMitmModule(container, std::move(module));
  co_await std::move(answering);
}

}  // namespace ov
