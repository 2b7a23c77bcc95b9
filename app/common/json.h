#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace ov {

// Key order matters everywhere the app reads or writes JSON.
using Json = nlohmann::ordered_json;

inline std::string toUtf8(const QString& s) { return s.toStdString(); }
inline QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

}  // namespace ov
