#include "app/features/about/ui/update_prompts.h"

#include "app/common/ui/dialogs.h"
#include "app/features/about/ui/release_notes.h"
#include "app/l10n/locale.h"

namespace ov {

QCoro::Task<std::optional<bool>> DialogsUpdatePrompts::announce(QString tag, std::optional<QString> body, bool hasAsset,
                                                                bool isUser) {
  tk::BuildContext* context = dialogs()._context();
  if (!context) co_return std::nullopt;
  const AppLocalizations t = currentAppLocalizations();
  MessageOptions options;
  options.title = t.discoverNewVersion();
  options.confirmText = hasAsset ? t.update() : t.goDownload();
  options.cancelText = isUser ? t.cancel() : t.noLongerRemind();
  const SharedFuture<std::optional<bool>> answer =
      awaitable(dialogs().showMessage(releaseNotesSpan(*context, tag, body), options));
  co_return co_await answer;
}

QCoro::Task<std::optional<bool>> DialogsUpdatePrompts::showFailure(QString text) {
  const AppLocalizations t = currentAppLocalizations();
  MessageOptions options;
  options.title = t.updateFailed();
  options.confirmText = t.goDownload();
  const SharedFuture<std::optional<bool>> answer = awaitable(dialogs().showMessage(text, options));
  co_return co_await answer;
}

void DialogsUpdatePrompts::showBanner(QString text, Banner level, std::function<void()> onTap) {
  const tavik::BannerLevel shown = level == Banner::success   ? tavik::BannerLevel::success
                                   : level == Banner::warning ? tavik::BannerLevel::warning
                                   : level == Banner::error   ? tavik::BannerLevel::error
                                                              : tavik::BannerLevel::info;
  dialogs().showBanner(text, shown, std::move(onTap));
}

void DialogsUpdatePrompts::showAlert(QString text, QString title) { dialogs().showAlert(tk::TextSpan(text), title); }

}  // namespace ov
