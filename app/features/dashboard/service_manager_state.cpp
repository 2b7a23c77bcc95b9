/*
 * Computes new id lists for the service settings from copies, leaving the lists passed in
 * unchanged, and tells when one service is the last enabled.
 */
#include "app/features/dashboard/service_manager_state.h"

namespace ov {

QList<QString> disabledServicesAfter(const QList<QString>& disabled, const QString& id, bool on) {
  QList<QString> out;
  for (const QString& d : disabled)
    if (d != id && !out.contains(d)) out.append(d);
  // The loop has already dropped this id, so appending it cannot create a repeat.
  if (!on) out.append(id);
  return out;
}

QList<QString> serviceOrderAfterMove(const QList<ServiceTarget>& all, int from, int to) {
  QList<ServiceTarget> order = all;
  if (from >= 0 && from < order.size() && to >= 0 && to < order.size()) order.move(from, to);
  QList<QString> ids;
  for (ServiceTarget t : order) ids.append(serviceTargetId(t));
  return ids;
}

bool serviceLocked(const QList<ServiceTarget>& enabled, ServiceTarget target) {
  return enabled.size() == 1 && enabled.first() == target;
}

}  // namespace ov
