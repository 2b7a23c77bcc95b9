#pragma once

// The core's external providers as their list offers them: what kind of file a provider's local
// file is (which decides edit, preview and tap), which rows can be updated, the entries of a
// row's menu, and replacing a provider's content: only UTF-8 text, written to its file only once
// the core has taken it, so a refused or non-text upload leaves the file as it was.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "app/models/external_provider.h"
#include "app/models/common_records.h"

namespace ov {

class ProxiesAction;

enum class ProviderFileKind { text, ruleSet, binary };

// From the first 512 bytes: the Zstandard frame magic (28 B5 2F FD) is a compiled rule set, a
// zero byte binary, anything else text. No path or an empty one, or a failed read, is binary; a
// path whose file does not exist is text (it can be written).
ProviderFileKind probeProviderFile(const std::optional<QString>& path);

// The bytes as strict UTF-8; malformed input fails with the MessageException "This external
// resource is not a text file".
QString decodeProviderFile(const QByteArray& bytes);

// A provider with a subscription whose total is above 0 shows its traffic.
bool hasProviderTraffic(const ExternalProvider& provider);
// Updated from the row: an HTTP provider, or a file rule provider the app stores itself.
bool isSyncableProvider(const ExternalProvider& provider, bool appManaged);

enum class ProviderMenuEntry { edit, preview, upload, sync, subscriptionInfo };
// The row's menu in its order; none while the provider is updating.
QList<ProviderMenuEntry> providerMenuOf(const ExternalProvider& provider, ProviderFileKind kind, bool syncable, bool updating);
// A tap previews, except while updating or for a binary file.
bool providerTapPreviews(ProviderFileKind kind, bool updating);

// Replaces the provider's content: nothing without a path; else decodes strictly, has the core
// load the text as the provider's content, then writes the same bytes to its path (creating the
// folders). Fails without touching the file when the bytes are not UTF-8 or the core refuses.
QCoro::Task<void> sideLoadProviderFile(ProxiesAction& proxies, ExternalProvider provider, QByteArray bytes);

// Updates every provider at once and waits for all; each failure is one message naming the
// provider, in the providers' order.
QCoro::Task<QList<UpdatingMessage>> updateAllProviders(ProxiesAction& proxies, QList<ExternalProvider> providers);

}  // namespace ov
