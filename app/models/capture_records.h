#pragma once

// The answers of "mitm.query", "mitm.exchange" and "mitm.body": captured HTTP exchanges as the
// core keeps them while MITM capture is on. Read strictly by `fromJson` (JsonReadError), written
// back under the same keys.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/models/common/date_time_field.h"

namespace ov {

// The process that made a request.
struct MitmApp {
  QString process;
  QString processPath;
  std::optional<qint64> uid;

  OV_RECORD(MitmApp, field("process", &MitmApp::process), field("processPath", "process-path", &MitmApp::processPath),
            field("uid", &MitmApp::uid))
};

// Any value but null as its text form (an integer as its digits); none for null.
std::optional<QString> connectionIdOf(const Json& value);

struct MitmExchangeSummary {
  qint64 id = 0;
  DateTime start;
  bool pending = false;
  qint64 duration = 0;
  QString method;
  QString url;
  qint64 status = 0;
  qint64 requestSize = 0;
  qint64 responseSize = 0;
  QString error;
  QString host;
  QString path;
  QString contentType;
  QString statusClass;
  QString kind;
  bool rewritten = false;
  QList<QString> actionKinds;
  QString answer;
  std::optional<QString> connectionId;  // ties the exchange to a connection record
  std::optional<MitmApp> app;

  OV_RECORD(MitmExchangeSummary, field("id", &MitmExchangeSummary::id), field("start", &MitmExchangeSummary::start),
            field("pending", &MitmExchangeSummary::pending), field("duration", &MitmExchangeSummary::duration),
            field("method", &MitmExchangeSummary::method), field("url", &MitmExchangeSummary::url),
            field("status", &MitmExchangeSummary::status),
            field("requestSize", "request-size", &MitmExchangeSummary::requestSize),
            field("responseSize", "response-size", &MitmExchangeSummary::responseSize),
            field("error", &MitmExchangeSummary::error), field("host", &MitmExchangeSummary::host),
            field("path", &MitmExchangeSummary::path),
            field("contentType", "content-type", &MitmExchangeSummary::contentType),
            field("statusClass", "status-class", &MitmExchangeSummary::statusClass),
            field("kind", &MitmExchangeSummary::kind), field("rewritten", &MitmExchangeSummary::rewritten),
            field("actionKinds", "action-kinds", &MitmExchangeSummary::actionKinds),
            field("answer", &MitmExchangeSummary::answer),
            field("connectionId", "connection-id", &MitmExchangeSummary::connectionId, 0, &connectionIdOf),
            field("app", &MitmExchangeSummary::app))
  // "id" (a number) and "start" (ISO-8601) are required.
  static MitmExchangeSummary fromJson(const Json& json);
};

// A page of "mitm.query"; `next`, when present, is the "before" of the following page.
struct MitmQueryPage {
  bool capturing = false;
  std::optional<DateTime> since;
  qint64 version = 0;
  qint64 oldest = 0;
  qint64 held = 0;
  qint64 matched = 0;
  QList<MitmExchangeSummary> exchanges;
  std::optional<qint64> next;
  QList<qint64> unmatched;

  OV_RECORD(MitmQueryPage, field("capturing", &MitmQueryPage::capturing), field("since", &MitmQueryPage::since),
            field("version", &MitmQueryPage::version), field("oldest", &MitmQueryPage::oldest),
            field("held", &MitmQueryPage::held), field("matched", &MitmQueryPage::matched),
            field("exchanges", &MitmQueryPage::exchanges), field("next", &MitmQueryPage::next),
            field("unmatched", &MitmQueryPage::unmatched))
};

// The rule that routed an exchange and the proxy chain.
struct MitmRoute {
  QString rule;
  QString rulePayload;
  QList<QString> chains;

  OV_RECORD(MitmRoute, field("rule", &MitmRoute::rule), field("rulePayload", "rule-payload", &MitmRoute::rulePayload),
            field("chains", &MitmRoute::chains))
};

// One rewriting action applied to an exchange; "kind" is required.
struct MitmAction {
  QString kind;
  QString phase;
  QString detail;
  QString module;

  OV_RECORD(MitmAction, field("kind", &MitmAction::kind), field("phase", &MitmAction::phase),
            field("detail", &MitmAction::detail), field("module", &MitmAction::module))
  static MitmAction fromJson(const Json& json);
};

struct MitmExchange {
  qint64 id = 0;
  DateTime start;
  bool pending = false;
  qint64 duration = 0;
  qint64 ttfb = 0;  // time to the first byte of the response
  QString method;
  QString url;
  QString originalUrl;  // before a rewrite
  QString proto;
  qint64 status = 0;
  QString reason;
  qint64 requestSize = 0;
  qint64 responseSize = 0;
  QString error;
  QString connection;
  OrderedMap<QString, QList<QString>> requestHeader;  // names as sent, in the core's order
  OrderedMap<QString, QList<QString>> responseHeader;
  QList<MitmAction> actions;
  std::optional<MitmRoute> route;

  OV_RECORD(MitmExchange, field("id", &MitmExchange::id), field("start", &MitmExchange::start),
            field("pending", &MitmExchange::pending), field("duration", &MitmExchange::duration),
            field("ttfb", &MitmExchange::ttfb), field("method", &MitmExchange::method),
            field("url", &MitmExchange::url), field("originalUrl", "original-url", &MitmExchange::originalUrl),
            field("proto", &MitmExchange::proto), field("status", &MitmExchange::status),
            field("reason", &MitmExchange::reason), field("requestSize", "request-size", &MitmExchange::requestSize),
            field("responseSize", "response-size", &MitmExchange::responseSize),
            field("error", &MitmExchange::error), field("connection", &MitmExchange::connection),
            field("requestHeader", "request-header", &MitmExchange::requestHeader),
            field("responseHeader", "response-header", &MitmExchange::responseHeader),
            field("actions", &MitmExchange::actions), field("route", &MitmExchange::route))
  // "id" and "start" are required.
  static MitmExchange fromJson(const Json& json);
};

// One side's body; `encoding` says how `data` is encoded, as the core names it.
struct MitmBody {
  QString data;
  bool truncated = false;
  QString encoding;

  OV_RECORD(MitmBody, field("data", &MitmBody::data), field("truncated", &MitmBody::truncated),
            field("encoding", &MitmBody::encoding))
};

}  // namespace ov
