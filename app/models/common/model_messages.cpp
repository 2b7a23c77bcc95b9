/*
 * Holds the one message table that the process shares. A mutex guards the table, while an atomic
 * counter lets callers check for a change without taking the lock.
 */
#include "app/models/common/model_messages.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace ov {

namespace {

QMutex& messagesMutex() {
  static QMutex mutex;
  return mutex;
}

ModelMessages& messagesSlot() {
  static ModelMessages messages;
  return messages;
}

std::atomic<quint64>& revisionCounter() {
  static std::atomic<quint64> revision{0};
  return revision;
}

}  // namespace

quint64 modelMessagesRevision() { return revisionCounter().load(std::memory_order_acquire); }

ModelMessages currentModelMessages() {
  QMutexLocker lock(&messagesMutex());
  return messagesSlot();  // the copy shares the texts; no deep copy
}

void setCurrentModelMessages(ModelMessages messages) {
  QMutexLocker lock(&messagesMutex());
  messagesSlot() = std::move(messages);
  // Raised after the table is replaced. A caller that caches texts should read the revision before
  // the table; the other way round, old texts could be filed under the new revision.
  revisionCounter().fetch_add(1, std::memory_order_acq_rel);
}

QString initiatorLabel(DnsQueryInitiator initiator, const ModelMessages& messages) {
  switch (initiator) {
    case DnsQueryInitiator::app: return messages.app;
    case DnsQueryInitiator::rule: return messages.rule;
    case DnsQueryInitiator::direct: return messages.direct;
    case DnsQueryInitiator::proxy: return messages.proxies;
    case DnsQueryInitiator::other: return messages.other;
  }
  // Reached only by a value outside the enumerators.
  return messages.other;
}

}  // namespace ov
