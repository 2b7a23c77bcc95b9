#pragma once

// A connection as the core reports it: in the answer of "connection.list" and in request events.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/enum/core_config.h"
#include "app/enum/core_event.h"
#include "app/models/common/date_time_field.h"
#include "app/models/common/json_fields.h"
#include "app/models/common/model_messages.h"

namespace ov {

// Both ends of a connection. Ports are texts, as the core sends them.
struct Metadata {
  qint64 uid = 0;
  QString network;  // the transport as the core names it
  QString sourceIP;
  QString sourcePort;
  QString destinationIP;
  QString destinationPort;
  QString host;
  std::optional<DnsMode> dnsMode;
  QString process;
  QString processPath;
  QString remoteDestination;
  QList<QString> sourceGeoIP;
  QList<QString> destinationGeoIP;
  QString destinationIPASN;
  QString sourceIPASN;
  QString specialRules;
  QString specialProxy;
  bool mitm = false;         // the core intercepts the connection
  bool mitmRefused = false;  // the core refused to intercept it

  OV_RECORD(Metadata, field("uid", &Metadata::uid), field("network", &Metadata::network),
            field("sourceIP", &Metadata::sourceIP), field("sourcePort", &Metadata::sourcePort),
            field("destinationIP", &Metadata::destinationIP),
            field("destinationPort", &Metadata::destinationPort), field("host", &Metadata::host),
            field("dnsMode", &Metadata::dnsMode), field("process", &Metadata::process),
            field("processPath", &Metadata::processPath),
            field("remoteDestination", &Metadata::remoteDestination),
            field("sourceGeoIP", &Metadata::sourceGeoIP),
            field("destinationGeoIP", &Metadata::destinationGeoIP),
            field("destinationIPASN", &Metadata::destinationIPASN),
            field("sourceIPASN", &Metadata::sourceIPASN),
            field("specialRules", &Metadata::specialRules),
            field("specialProxy", &Metadata::specialProxy), field("mitm", &Metadata::mitm),
            field("mitmRefused", &Metadata::mitmRefused))
};

// Moments of a connection's set-up, in microseconds as the core reports them (the views show
// differences of two of them).
struct ConnectionTiming {
  DateTime accepted;
  std::optional<qint64> dnsStart;
  std::optional<qint64> dnsEnd;
  std::optional<qint64> routed;
  std::optional<qint64> dialStart;
  std::optional<qint64> connected;
  std::optional<qint64> tls;
  std::optional<qint64> dialEnd;
  std::optional<qint64> decrypted;

  OV_RECORD(ConnectionTiming,
            field("accepted", &ConnectionTiming::accepted),
            field("dnsStart", &ConnectionTiming::dnsStart), field("dnsEnd", &ConnectionTiming::dnsEnd),
            field("routed", &ConnectionTiming::routed), field("dialStart", &ConnectionTiming::dialStart),
            field("connected", &ConnectionTiming::connected), field("tls", &ConnectionTiming::tls),
            field("dialEnd", &ConnectionTiming::dialEnd), field("decrypted", &ConnectionTiming::decrypted))

  static ConnectionTiming fromJson(const Json& json);
};

// Why a connection failed; an unknown kind reads as `other`.
struct ConnectionFailure {
  ConnectionFailureKind kind = ConnectionFailureKind::other;
  QString message;

  OV_RECORD(ConnectionFailure,
            field("kind", "kind", &ConnectionFailure::kind, 0,
                  &readEnumOr<ConnectionFailureKind, ConnectionFailureKind::other>),
            field("message", &ConnectionFailure::message))

  static ConnectionFailure fromJson(const Json& json);
};

// How a connection ended; an unknown reason reads as `error`.
struct ConnectionEnd {
  ConnectionEndReason reason = ConnectionEndReason::error;
  DateTime endedAt;
  QString message;

  OV_RECORD(ConnectionEnd,
            field("reason", "reason", &ConnectionEnd::reason, 0,
                  &readEnumOr<ConnectionEndReason, ConnectionEndReason::error>),
            field("endedAt", &ConnectionEnd::endedAt),
            field("message", &ConnectionEnd::message))

  static ConnectionEnd fromJson(const Json& json);
};

// One connection that the core tracks. It is open while `closedAt` is none.
struct TrackerInfo {
  QString id;
  qint64 upload = 0;    // bytes sent
  qint64 download = 0;  // bytes received
  DateTime start;
  Metadata metadata;
  // The proxy that carried the connection first, then the groups that chose it, outward; the
  // last names the group where routing began ("GLOBAL" in global mode).
  QList<QString> chains;
  QString rule;         // empty when no rule matched
  QString rulePayload;  // empty when the rule has none
  std::optional<qint64> downloadSpeed;  // bytes per second
  std::optional<qint64> uploadSpeed;
  std::optional<DateTime> closedAt;
  std::optional<ConnectionFailure> failure;
  std::optional<ConnectionTiming> timing;
  std::optional<qint64> ruleIndex;  // index of the matched rule in the core's rule list
  QList<qint64> dnsQueries;         // ids of the DNS queries that resolved the host
  std::optional<ConnectionEnd> end;

  OV_RECORD(TrackerInfo, field("id", &TrackerInfo::id), field("upload", &TrackerInfo::upload),
            field("download", &TrackerInfo::download),
            field("start", &TrackerInfo::start),
            field("metadata", &TrackerInfo::metadata), field("chains", &TrackerInfo::chains),
            field("rule", &TrackerInfo::rule), field("rulePayload", &TrackerInfo::rulePayload),
            field("downloadSpeed", &TrackerInfo::downloadSpeed),
            field("uploadSpeed", &TrackerInfo::uploadSpeed),
            field("closedAt", &TrackerInfo::closedAt),
            field("failure", &TrackerInfo::failure), field("timing", &TrackerInfo::timing),
            field("ruleIndex", &TrackerInfo::ruleIndex), field("dnsQueries", &TrackerInfo::dnsQueries),
            field("end", &TrackerInfo::end))

  // Throws JsonReadError naming the damaged key: a required key missing or of the wrong type, a
  // date-time that is not ISO 8601, a list element of the wrong type, an unknown DNS mode.
  static TrackerInfo fromJson(const Json& json);

  bool isOpen() const { return !closedAt.has_value(); }
  // The host, else the destination IP (which may be empty too).
  const QString& title() const;
  // "GEOIP(CN)" for a rule with a payload, the rule alone otherwise.
  QString ruleText() const;
  // No rule, no special proxy, and routing began at "GLOBAL".
  bool isGlobalRouted() const;
  // The texts the free-text search runs over, in order; the rule text of the current locale's
  // messages stands in for an empty rule.
  QList<QString> searchFields() const;
};

// The result of "connection.list": one record per object under "connections", in order; elements
// that are not objects are skipped; anything but an object with a "connections" list gives the
// empty list. A damaged element fails the whole call (JsonReadError).
QList<TrackerInfo> trackerInfosOf(const Json& data);

// The text shown for a connection's rule: its rule text, else "Global mode" when it was routed
// globally, else "No rule".
QString trackerRuleText(const ModelMessages& messages, const TrackerInfo& info);

}  // namespace ov
