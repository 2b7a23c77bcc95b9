#pragma once

#include <QString>

#include "app/enum/core_event.h"

namespace ov {

// The messages of the current locale that the shared models put into texts they compute (rule
// texts, field labels, DNS initiator labels). Plain data, so it can be copied into a background
// worker. The localization layer installs the table of the chosen locale; until it does, the
// English texts below serve.
struct ModelMessages {
  QString connectionRuleGlobal = QStringLiteral("Global mode");
  QString connectionRuleNone = QStringLiteral("No rule");
  QString host = QStringLiteral("Host");
  QString app = QStringLiteral("App");
  QString outboundExit = QStringLiteral("Exit");
  QString rule = QStringLiteral("Rule");
  QString protocol = QStringLiteral("Protocol");
  QString domain = QStringLiteral("Domain");
  QString recordType = QStringLiteral("Record type");
  QString initiator = QStringLiteral("Initiator");
  QString upstream = QStringLiteral("Upstream");
  QString requestPath = QStringLiteral("Path");
  QString method = QStringLiteral("Method");
  QString statusCode = QStringLiteral("Status code");
  QString contentKind = QStringLiteral("Content type");
  QString cache = QStringLiteral("Cache");
  QString direct = QStringLiteral("Direct");
  QString proxies = QStringLiteral("Proxies");
  QString other = QStringLiteral("Other");

  bool operator==(const ModelMessages&) const = default;
};

// The table of the current locale, read at the moment a text is computed. Safe to call from any
// thread.
ModelMessages currentModelMessages();
// Installs the table of a newly chosen locale.
void setCurrentModelMessages(ModelMessages messages);
// Raised by each setCurrentModelMessages, so that texts computed from the table can tell that
// they are stale.
quint64 modelMessagesRevision();

// The display text of a DNS query's initiator: the messages app, rule, direct, proxies, other.
QString initiatorLabel(DnsQueryInitiator initiator, const ModelMessages& messages);

}  // namespace ov
