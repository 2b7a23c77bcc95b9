#pragma once

// A live connection as the core lists it, for the connection screens' benchmarks: 700 hosts,
// every fifth UDP, 40 processes, 30 exit nodes under "Proxy".

#include <QDateTime>

#include <string>

#include "app/common/json.h"

namespace benchsupport {

inline ov::Json connectionJson(int i, qint64 download, const QDateTime& start) {
  return ov::Json{{"id", "c" + std::to_string(i)},
                  {"download", download},
                  {"upload", download / 8},
                  {"start", start.toString(Qt::ISODateWithMs).toStdString()},
                  {"metadata",
                   {{"host", "host" + std::to_string(i % 700) + ".example"},
                    {"destinationPort", "443"},
                    {"network", i % 5 ? "tcp" : "udp"},
                    {"process", "app" + std::to_string(i % 40)}}},
                  {"chains", {"node " + std::to_string(i % 30), "Proxy"}},
                  {"rule", "DOMAIN-SUFFIX"},
                  {"rulePayload", "example"}};
}

}  // namespace benchsupport
