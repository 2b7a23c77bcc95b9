#include "app/models/dns.h"

#include <QRegularExpression>

#include "app/common/converter.h"

namespace ov {

OV_RECORD_INSTANTIATE(Dns);

Dns Dns::safeDnsFromJson(const Json& json) {
  return decodeSalvaging(QStringLiteral("dns config"), json,
                         [](const Json& j) { return ov::fromJson<Dns>(j); });
}

Json splitPolicyServers(const DnsPolicy& policy) {
  static const QRegularExpression separators(QStringLiteral("[, ;]+"));
  Json out = Json::object();
  for (const auto& [domain, servers] : policy) {
    const QStringList pieces = servers.split(separators, Qt::SkipEmptyParts);
    if (pieces.size() < 2) {
      out[toUtf8(domain)] = toUtf8(servers);
    } else {
      Json list = Json::array();
      for (const QString& piece : pieces) list.push_back(toUtf8(piece));
      out[toUtf8(domain)] = std::move(list);
    }
  }
  return out;
}

namespace {

std::string scalarText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_float()) return toUtf8(doubleText(value.get<double>()));
  return value.dump();
}

}  // namespace

Json joinPolicyServers(const Json& value) {
  if (!value.is_object()) return value;
  Json out = Json::object();
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it->is_array()) {
      std::string joined;
      bool first = true;
      for (const auto& item : *it) {
        if (!first) joined += ", ";
        first = false;
        joined += scalarText(item);
      }
      out[it.key()] = std::move(joined);
    } else {
      out[it.key()] = scalarText(*it);
    }
  }
  return out;
}

}  // namespace ov
