/*
 * Reads the core's connection records and derives the texts shown and searched for them. Each
 * fromJson checks its required keys before the generic field read, which does not enforce them.
 * The rule text comes from the record itself or, when its rule is empty, from the message table of
 * the locale.
 */
#include "app/models/common/tracker_info.h"

namespace ov {

ConnectionTiming ConnectionTiming::fromJson(const Json& json) {
  requireKeys(json, {"accepted"});
  return readRecordFields<ConnectionTiming>(json);
}

ConnectionFailure ConnectionFailure::fromJson(const Json& json) {
  requireKeys(json, {"kind"});
  return readRecordFields<ConnectionFailure>(json);
}

ConnectionEnd ConnectionEnd::fromJson(const Json& json) {
  requireKeys(json, {"reason", "endedAt"});
  return readRecordFields<ConnectionEnd>(json);
}

TrackerInfo TrackerInfo::fromJson(const Json& json) {
  // The keys must be present and not null, but an empty "rule" passes: it means that no rule
  // matched.
  requireKeys(json, {"id", "start", "metadata", "chains", "rule", "rulePayload"});
  return readRecordFields<TrackerInfo>(json);
}

const QString& TrackerInfo::title() const {
  // The reference points into this record, so it must not outlive the record.
  return metadata.host.isEmpty() ? metadata.destinationIP : metadata.host;
}

QString TrackerInfo::ruleText() const {
  if (rulePayload.isEmpty()) return rule;
  return rule + u'(' + rulePayload + u')';
}

bool TrackerInfo::isGlobalRouted() const {
  if (!rule.isEmpty() || !metadata.specialProxy.isEmpty()) return false;
  return !chains.isEmpty() && chains.last() == u"GLOBAL";
}

QList<QString> TrackerInfo::searchFields() const {
  QList<QString> out;
  // At most 15 single texts are added below, so the reserve covers the whole list.
  out.reserve(18 + metadata.destinationGeoIP.size() + chains.size());
  out << metadata.network << metadata.host << metadata.destinationIP << metadata.destinationPort
      << metadata.sourceIP << metadata.sourcePort << metadata.process << metadata.processPath
      << metadata.remoteDestination << metadata.destinationIPASN;
  out << metadata.destinationGeoIP;
  out << metadata.specialProxy << metadata.specialRules << rule << rulePayload;
  // This text depends on the locale, so a kept result goes stale when the message table changes.
  if (rule.isEmpty()) out << trackerRuleText(currentModelMessages(), *this);
  out << chains;
  return out;
}

QList<TrackerInfo> trackerInfosOf(const Json& data) {
  if (!data.is_object()) return {};
  const auto connections = data.find("connections");
  if (connections == data.end() || !connections->is_array()) return {};
  QList<TrackerInfo> out;
  out.reserve(qsizetype(connections->size()));
  qsizetype i = 0;
  for (const Json& item : *connections) {
    if (item.is_object()) {
      try {
        out.append(TrackerInfo::fromJson(item));
      } catch (const JsonReadError& e) {
        // The path is built from the inside out: first the element's index, then the list that
        // holds it.
        throw e.under(QStringLiteral("[%1]").arg(i)).under(QStringLiteral("connections"));
      }
    }
    // Skipped elements count too, so the index in an error is the position in the input, not in
    // out.
    ++i;
  }
  return out;
}

QString trackerRuleText(const ModelMessages& messages, const TrackerInfo& info) {
  if (!info.rule.isEmpty()) return info.ruleText();
  return info.isGlobalRouted() ? messages.connectionRuleGlobal : messages.connectionRuleNone;
}

}  // namespace ov
