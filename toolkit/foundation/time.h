#pragma once
#include <QtGlobal>
#include <chrono>

namespace tk {

// Toolkit time is microseconds, as frame time stamps are.
using Duration = std::chrono::microseconds;
using namespace std::chrono_literals;

inline double inSeconds(Duration d) { return double(d.count()) / 1e6; }
inline Duration fromSeconds(double s) { return Duration(qint64(s * 1e6 + (s >= 0 ? 0.5 : -0.5))); }
inline Duration milliseconds(qint64 ms) { return Duration(ms * 1000); }

}  // namespace tk
