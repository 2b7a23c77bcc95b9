#include "app/models/common/model_messages.h"

#include <QMutex>
#include <QMutexLocker>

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

}  // namespace

ModelMessages currentModelMessages() {
  QMutexLocker lock(&messagesMutex());
  return messagesSlot();  // the copy shares the texts; no deep copy
}

void setCurrentModelMessages(ModelMessages messages) {
  QMutexLocker lock(&messagesMutex());
  messagesSlot() = std::move(messages);
}

}  // namespace ov
