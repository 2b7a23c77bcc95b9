#include "app/models/sniffer.h"

#include "app/common/converter.h"

namespace ov {

OV_RECORD_INSTANTIATE(Sniffer);

namespace detail {

QList<QString> formJsonPorts(const Json& j) {
  if (!j.is_array()) throwWrongType("a list", j);
  QList<QString> out;
  out.reserve(qsizetype(j.size()));
  for (const auto& item : j) {
    if (item.is_string())
      out.append(fromUtf8(item.get<std::string>()));
    else if (item.is_number_float())
      out.append(doubleText(item.get<double>()));
    else
      out.append(fromUtf8(item.dump()));
  }
  return out;
}

}  // namespace detail

Sniffer Sniffer::safeSnifferFromJson(const Json& json) {
  return decodeSalvaging(QStringLiteral("sniffer config"), json,
                         [](const Json& j) { return ov::fromJson<Sniffer>(j); });
}

SnifferConfig Sniffer::sniffOf(SnifferOverrideKey key) const {
  return sniff.value(keyField(key));
}

Sniffer Sniffer::withSniff(SnifferOverrideKey key, const SnifferConfig& config) const {
  Sniffer out = *this;
  out.sniff.insert(keyField(key), config);
  return out;
}

}  // namespace ov
