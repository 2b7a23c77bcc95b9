#include "app/features/connection/ui/mitm_exchange_menu.h"

#include "app/common/async.h"
#include "app/common/future.h"
#include "app/common/mitm_body.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/mitm_exports.h"
#include "app/manager/platform_choosers.h"
#include "app/models/mitm_modules/writers.h"
#include "app/models/path_glyph.h"
#include "app/providers/actions/core.h"
#include "app/providers/config.h"
#include "app/providers/mitm.h"
#include "app/providers/stored_lists.h"

namespace ov {

QList<MitmModule> watchLocalMitmModules(StateWatches& watches, const tk::BuildContext& context) {
  return watches.select(context, mitmModulesProvider, [](const std::optional<QList<MitmModule>>& modules) {
    QList<MitmModule> local;
    for (const MitmModule& m : modules.value_or(QList<MitmModule>()))
      if (!m.url) local.append(m);
    return local;
  });
}

namespace {

template <class T>
SharedFuture<T> mitmMenuFuture(const tk::Future<T>& future) {
  Completer<T> done;
  future.then([done](const T& value) mutable { done.complete(value); });
  return done.future();
}

// The warning before the first copy or export of a run; true when it may go on.
QCoro::Task<bool> mitmExportWarnedOrAsk(ProviderContainer* container, QString confirmText) {
  if (container->read(mitmExportWarnedProvider)) co_return true;
  const AppLocalizations l10n = currentAppLocalizations();
  MessageOptions options;
  options.title = l10n.httpExportPrivateTitle();
  options.confirmText = std::move(confirmText);
  const std::optional<bool> answer = co_await mitmMenuFuture(dialogs().showMessage(l10n.httpExportPrivate(), options));
  if (answer != true) co_return false;
  co_return container->notifier(mitmExportWarnedProvider).accept();
}

// A side's body from the core, asked only when the side has a size and the exchange finished.
QCoro::Task<std::optional<MitmBody>> mitmMenuBody(std::shared_ptr<CoreAction> core, MitmExchange exchange, bool response) {
  const qint64 size = response ? exchange.responseSize : exchange.requestSize;
  if (size == 0 || exchange.pending) co_return std::nullopt;
  auto fetching = core->getMitmBody(exchange.id, response);
  co_return co_await std::move(fetching);
}

using MitmMenuAction = std::function<QCoro::Task<void>(MitmExchange)>;

QCoro::Task<void> withMitmExchange(MitmExchangeFetch fetch, MitmMenuAction action) {
  auto fetching = appRuns().safeRun([fetch] { return fetch(); });
  const std::optional<std::optional<MitmExchange>> fetched = co_await std::move(fetching);
  if (!fetched || !*fetched) {
    dialogs().showBanner(currentAppLocalizations().httpRequestCleared());
    co_return;
  }
  co_await action(**fetched);
}

// A copy or export: the warning first, then the work inside a safe run titled by the item.
QCoro::Task<void> mitmGuardedRun(ProviderContainer* container, QString label, std::function<QCoro::Task<void>()> work) {
  const bool go = co_await mitmExportWarnedOrAsk(container, label);
  if (!go) co_return;
  RunOptions options;
  options.title = label;
  co_await appRuns().safeRun(std::move(work), std::move(options));
}

using MitmTextWriter = QString (*)(const MitmExchange&, const std::optional<MitmBody>&);

QCoro::Task<void> mitmCopyWritten(std::shared_ptr<CoreAction> core, MitmExchange exchange, bool response, MitmTextWriter writer) {
  const std::optional<MitmBody> body = co_await mitmMenuBody(core, exchange, response);
  const QString text = co_await compute(writer, exchange, body);
  co_await dialogs().copy(text);
}

QCoro::Task<void> mitmCopyResponseBody(std::shared_ptr<CoreAction> core, MitmExchange exchange) {
  const std::optional<MitmBody> body = co_await mitmMenuBody(core, exchange, true);
  if (!body) co_return;
  const QString text = co_await compute(&mitmBodyCopyText, *body);
  co_await dialogs().copy(text);
}

QCoro::Task<void> mitmExportHar(std::shared_ptr<CoreAction> core, MitmExchange exchange) {
  auto request = mitmMenuBody(core, exchange, false);
  auto response = mitmMenuBody(core, exchange, true);
  const std::optional<MitmBody> requestBody = co_await std::move(request);
  const std::optional<MitmBody> responseBody = co_await std::move(response);
  const QString text = co_await compute(&mitmHar, exchange, requestBody, responseBody, appRuns().packageInfo().version);
  const std::optional<QUrl> saved = co_await platformChoosers().picker.saveFile(mitmHarFileName(exchange), text.toUtf8());
  if (saved) dialogs().showBanner(currentAppLocalizations().exportSuccess());
}

QCoro::Task<void> mitmAddMapLocal(tk::BuildContext* context, tavik::ViewGuard::Token alive, std::shared_ptr<CoreAction> core,
                                  MitmExchange exchange, std::optional<MitmModule> module) {
  RunOptions options;
  options.title = currentAppLocalizations().mitmAddMapLocalRule();
  auto fetching = appRuns().safeRun([core, exchange] { return mitmMenuBody(core, exchange, true); }, std::move(options));
  const std::optional<std::optional<MitmBody>> fetched = co_await std::move(fetching);
  if (!fetched) co_return;
  const std::optional<MitmBody>& body = *fetched;
  // A partial or still coded body is never attached.
  std::optional<QByteArray> bytes;
  if (body && !body->truncated && body->encoding.isEmpty()) {
    try {
      bytes = mitmBodyBytes(*body);
    } catch (const MitmBodyFormatError&) {
      bytes.reset();
    }
  }
  std::optional<QString> name;
  if (bytes) {
    QSet<QString> taken;
    if (module)
      for (const auto& [attached, file] : mitmAttachments(*module)) taken.insert(attached);
    name = mitmAttachmentName(exchange.url, taken);
  }
  if (!alive) co_return;
  const QString line = mitmMapLocalLine(exchange.url, mitmHeaderValue(exchange.responseHeader, QStringLiteral("Content-Type")),
                                        name, int(exchange.status));
  OrderedMap<QString, QByteArray> attachments;
  if (name) attachments.insert(*name, *bytes);
  co_await screenOpeners().addMitmModuleLine(*context, alive, std::move(module), QStringLiteral("Map Local"), line,
                                             std::move(attachments));
}

// The sub-menu of targets: "New module", then each local module by name.
std::vector<tavik::PopupMenuItem> mitmTargets(const AppLocalizations& l10n, const QList<MitmModule>& modules,
                                              const std::function<void(std::optional<MitmModule>)>& action) {
  tavik::PopupMenuItem fresh;
  fresh.label = l10n.mitmNewModule();
  fresh.glyph = pathGlyph({{GlyphRole::line, "M12 5V19M5 12H19"}});
  fresh.onTap = [action] { action(std::nullopt); };
  std::vector<tavik::PopupMenuItem> items{fresh};
  for (const MitmModule& m : modules) {
    tavik::PopupMenuItem item;
    item.label = m.name;
    item.onTap = [action, m] { action(m); };
    items.push_back(std::move(item));
  }
  return items;
}

const Glyph& mitmLinkGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M10 14L14 10M8.5 12.5L6.5 14.5A3.5 3.5 0 0 0 11.5 19.5L13.5 17.5M15.5 11.5L17.5 9.5A3.5 3.5 0 0 0 12.5 4.5L10.5 6.5"}});
  return glyph;
}
const Glyph& mitmCodeGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M8 7L3 12L8 17M16 7L21 12L16 17"}});
  return glyph;
}
const Glyph& mitmCopyGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M9 9H19V19H9ZM5 15V5H15"}});
  return glyph;
}
const Glyph& mitmExportGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 15V3M7 8L12 3L17 8M5 14V20H19V14"}});
  return glyph;
}
const Glyph& mitmRejectGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 3A9 9 0 1 0 12 21A9 9 0 1 0 12 3ZM5.6 5.6L18.4 18.4"}});
  return glyph;
}
const Glyph& mitmMapGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M4 8H18M14 4L18 8L14 12M20 16H6M10 12L6 16L10 20"}});
  return glyph;
}

}  // namespace

std::vector<tavik::PopupMenuItem> mitmExchangeMenuItems(tk::BuildContext& context, tavik::ViewGuard::Token alive,
                                                        MitmExchangeFetch fetch,
                                                        QList<MitmModule> localModules, bool pending, qint64 responseSize,
                                                        qint64 status, QString url) {
  const AppLocalizations l10n = AppLocalizations::of(context);
  // The menu's actions outlive it; the context is used only while `alive` says its view is mounted.
  tk::BuildContext* host = &context;
  ProviderContainer* container = &StateScope::containerOf(context);
  const std::shared_ptr<CoreAction> core = container->read(coreActionProvider);
  auto item = [](QString label, const Glyph& glyph, std::function<void()> onTap) {
    tavik::PopupMenuItem i;
    i.label = std::move(label);
    i.glyph = glyph;
    i.onTap = std::move(onTap);
    return i;
  };
  auto guarded = [fetch, container](QString label, MitmMenuAction action) {
    return [fetch, container, label, action] {
      withMitmExchange(fetch, [container, label, action](MitmExchange exchange) {
        return mitmGuardedRun(container, label, [action, exchange] { return action(exchange); });
      });
    };
  };
  std::vector<tavik::PopupMenuItem> items;
  items.push_back(item(l10n.copyLink(), mitmLinkGlyph(), [url] { appRuns().safeRun([url] { return dialogs().copy(url); }); }));
  items.push_back(item(l10n.copyAsCurl(), mitmCodeGlyph(),
                       guarded(l10n.copyAsCurl(), [core](MitmExchange e) { return mitmCopyWritten(core, e, false, &mitmCurl); })));
  items.push_back(item(l10n.copyRequest(), mitmCopyGlyph(),
                       guarded(l10n.copyRequest(), [core](MitmExchange e) { return mitmCopyWritten(core, e, false, &mitmRawRequest); })));
  if (status != 0)
    items.push_back(item(l10n.copyResponse(), mitmCopyGlyph(),
                         guarded(l10n.copyResponse(), [core](MitmExchange e) { return mitmCopyWritten(core, e, true, &mitmRawResponse); })));
  if (!pending && responseSize > 0)
    items.push_back(item(l10n.copyResponseBody(), mitmCopyGlyph(), guarded(l10n.copyResponseBody(), [core](MitmExchange e) { return mitmCopyResponseBody(core, e); })));
  items.push_back(item(l10n.exportHar(), mitmExportGlyph(), guarded(l10n.exportHar(), [core](MitmExchange e) { return mitmExportHar(core, e); })));

  tavik::PopupMenuItem reject = item(l10n.mitmAddRejectRule(), mitmRejectGlyph(), {});
  reject.section = tavik::PopupMenuSection{};
  reject.children = mitmTargets(l10n, localModules, [fetch, host, alive](std::optional<MitmModule> module) {
    withMitmExchange(fetch, [host, alive, module](MitmExchange e) {
      const QString target = e.originalUrl.isEmpty() ? e.url : e.originalUrl;
      return screenOpeners().addMitmModuleLine(*host, alive, module, QStringLiteral("URL Rewrite"), mitmRejectLine(target), {});
    });
  });
  items.push_back(std::move(reject));
  if (!pending && status != 0) {
    tavik::PopupMenuItem map = item(l10n.mitmAddMapLocalRule(), mitmMapGlyph(), {});
    map.children = mitmTargets(l10n, localModules, [fetch, host, alive, core](std::optional<MitmModule> module) {
      withMitmExchange(fetch, [host, alive, core, module](MitmExchange e) { return mitmAddMapLocal(host, alive, core, e, module); });
    });
    items.push_back(std::move(map));
  }
  return items;
}

}  // namespace ov
