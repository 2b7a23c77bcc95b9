#pragma once

// The service manager's changes to the stored settings: switching a service on or off, moving
// it, and which service may not be switched off.

#include <QList>
#include <QString>

#include "app/providers/service_status.h"

namespace ov {

// `disabled` with `id` removed when the service is switched on, added at the end when it is
// switched off; the other ids keep their order and nothing repeats.
QList<QString> disabledServicesAfter(const QList<QString>& disabled, const QString& id, bool on);

// The ids of every service of `all` after the one at `from` is taken out and put in at `to`:
// the whole order, enabled and disabled services alike. `all` unchanged when an index is out of
// range.
QList<QString> serviceOrderAfterMove(const QList<ServiceTarget>& all, int from, int to);

// The only enabled service cannot be switched off.
bool serviceLocked(const QList<ServiceTarget>& enabled, ServiceTarget target);

}  // namespace ov
