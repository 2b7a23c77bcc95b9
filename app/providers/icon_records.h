#pragma once

// The icon pictures the icon picker offers (the icon records): their addresses and a deletion,
// in the storage of the container (copyStorageProvider). Without storage there is nothing to
// read or delete: none.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

#include "app/providers/state/container.h"

namespace ov {

std::optional<QCoro::Task<QList<QString>>> storedIconUrls(ProviderContainer& container);
// The rows deleted.
std::optional<QCoro::Task<qint64>> deleteStoredIcon(ProviderContainer& container, QString url);

}  // namespace ov
