#pragma once

#include "app/enum/core_config.h"

#include <QString>

#include <exception>
#include <functional>

namespace ov {

// The app's logger. Every line goes to the debug console as "[APP] " and the text; once the
// app state has attached its sink (after start-up), every line also becomes an in-app log
// entry, whatever its level.
//
// One instance per thread: a background worker's logger is never attached, so its lines reach
// the console only. `log` never throws and never blocks on the caller.
class CommonPrint final {
public:
    // What the in-app log receives: the level passed to `log`, the prefixed line and the local
    // time as "yyyy-MM-dd HH:mm:ss".
    struct Entry {
        LogLevel level = LogLevel::info;
        QString payload;
        QString dateTime;
    };
    using Sink = std::function<void(const Entry&)>;

    // The calling thread's instance.
    static CommonPrint& instance();

    void log(const QString& text, LogLevel logLevel = LogLevel::info) noexcept;

    // Called by the app state once the app is attached; from then on lines reach `sink` too.
    void attach(Sink sink);
    void detach();
    bool isAttached() const { return static_cast<bool>(_sink); }

    CommonPrint(const CommonPrint&) = delete;
    CommonPrint& operator=(const CommonPrint&) = delete;

private:
    CommonPrint() = default;
    Sink _sink;
};

inline CommonPrint& commonPrint() { return CommonPrint::instance(); }

// Short text of a failure for log lines: an HTTP-client failure as its type, kind and status
// ("HttpClientException(TimeoutError, HTTP 504)"), anything else as its own text form.
QString compactError(const std::exception& error);
QString compactError(const std::exception_ptr& error);

// Stand-in for a stack trace in log lines: C++ exceptions carry no stack, so this names the
// failure's dynamic type ("std::runtime_error", "ov::MessageException").
QString errorTrace(const std::exception_ptr& error);

}  // namespace ov
