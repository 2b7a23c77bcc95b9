/*
 * Sniffs a provider's local file, turns the result into what a row offers, and replaces or updates
 * provider content through ProxiesAction. The probe's kind feeds providerMenuOf and
 * providerTapPreviews, which do no file access of their own. Both coroutines borrow the
 * ProxiesAction by reference, so the caller keeps it alive until they finish.
 */
#include "app/features/providers/provider_file.h"

#include <QFile>
#include <QStringDecoder>

#include <memory>

#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/future.h"
#include "app/l10n/locale.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/global_state.h"

namespace ov {

namespace {

constexpr qint64 kProviderProbeBytes = 512;
const QByteArray kZstdFrameMagic = QByteArray::fromHex("28b52ffd");

}  // namespace

ProviderFileKind probeProviderFile(const std::optional<QString>& path) {
  if (!path || path->isEmpty()) return ProviderFileKind::binary;
  QFile file(*path);
  if (!file.exists()) return ProviderFileKind::text;
  if (!file.open(QIODevice::ReadOnly)) return ProviderFileKind::binary;
  const QByteArray head = file.read(kProviderProbeBytes);
  // A failed read also returns an empty array, which would pass for text below.
  if (file.error() != QFileDevice::NoError) return ProviderFileKind::binary;
  // Tested before the zero byte, since a compressed frame may well contain zeros and would then
  // count as binary.
  if (head.startsWith(kZstdFrameMagic)) return ProviderFileKind::ruleSet;
  return head.contains('\0') ? ProviderFileKind::binary : ProviderFileKind::text;
}

QString decodeProviderFile(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() converts lazily; storing into a QString runs it here, so hasError() below reports on
  // these bytes. Being stateless, the decoder also counts a character cut off at the end as an
  // error.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw MessageException(currentAppLocalizations().nonTextProviderFile());
  return text;
}

bool hasProviderTraffic(const ExternalProvider& provider) {
  return provider.subscriptionInfo && provider.subscriptionInfo->total > 0;
}

bool isSyncableProvider(const ExternalProvider& provider, bool appManaged) {
  return provider.vehicleType == QStringLiteral("HTTP") || appManaged;
}

QList<ProviderMenuEntry> providerMenuOf(const ExternalProvider& provider, ProviderFileKind kind, bool syncable, bool updating) {
  if (updating) return {};
  QList<ProviderMenuEntry> entries;
  if (kind == ProviderFileKind::text) entries.append(ProviderMenuEntry::edit);
  if (kind == ProviderFileKind::ruleSet) entries.append(ProviderMenuEntry::preview);
  entries.append(ProviderMenuEntry::upload);
  if (syncable) entries.append(ProviderMenuEntry::sync);
  if (hasProviderTraffic(provider)) entries.append(ProviderMenuEntry::subscriptionInfo);
  return entries;
}

bool providerTapPreviews(ProviderFileKind kind, bool updating) { return !updating && kind != ProviderFileKind::binary; }

QCoro::Task<void> sideLoadProviderFile(ProxiesAction& proxies, ExternalProvider provider, QByteArray bytes) {
  if (!provider.path) co_return;
  // Copied first because the provider is moved into the core call below.
  const QString path = *provider.path;
  QString text = decodeProviderFile(bytes);
  co_await proxies.sideLoadExternalProvider(std::move(provider), std::move(text));
  safeWriteAsBytes(path, bytes);
}

QCoro::Task<QList<UpdatingMessage>> updateAllProviders(ProxiesAction& proxies, QList<ExternalProvider> providers) {
  // One slot per provider, so failures keep the list's order whichever update ends first.
  auto failures = std::make_shared<QList<std::optional<UpdatingMessage>>>(providers.size());
  // Takes everything as parameters, which live in the coroutine's own frame. Catching inside means
  // one failure neither stops the other updates nor escapes from the waiting loop.
  auto one = [](ProxiesAction* proxies, ExternalProvider provider, qsizetype index,
                std::shared_ptr<QList<std::optional<UpdatingMessage>>> failures) -> QCoro::Task<void> {
    try {
      co_await proxies->updateProvider(provider);
    } catch (...) {
      (*failures)[index] = UpdatingMessage{provider.name, globalState().feedback().userFacingErrorMessage(std::current_exception())};
    }
  };
  QList<SharedFuture<void>> running;
  // QCoro tasks start when called, so this loop sets all updates going before the next one waits.
  for (qsizetype i = 0; i < providers.size(); ++i) running.append(share(one(&proxies, providers[i], i, failures)));
  for (const SharedFuture<void>& each : running) co_await each;
  QList<UpdatingMessage> out;
  for (const auto& f : *failures)
    if (f) out.append(*f);
  co_return out;
}

}  // namespace ov
