/*
 * Writes log lines to the debug console and, where a sink is attached, passes them on as timed
 * entries. The helpers below turn caught exceptions into short text or a type name for such lines.
 */
#include "app/common/print.h"

#include "app/common/clock.h"
#include "app/common/exception.h"

#include <QDateTime>
#include <QDebug>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

namespace ov {

CommonPrint& CommonPrint::instance() {
    // Attaching or detaching a sink therefore affects the calling thread alone.
    thread_local CommonPrint print;
    return print;
}

void CommonPrint::log(const QString& text, LogLevel logLevel) noexcept {
    // The function is noexcept, so an exception leaving it would terminate the process.
    try {
        const QString line = QStringLiteral("[APP] ") + text;
        qDebug().noquote() << line;
        if (!_sink) return;
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(appClock().nowMillis()).toLocalTime();
        _sink(Entry{logLevel, line, time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    } catch (...) {
        // A sink going away mid-call drops the entry; the console already has the line.
    }
}

void CommonPrint::attach(Sink sink) { _sink = std::move(sink); }

void CommonPrint::detach() { _sink = nullptr; }

QString compactError(const std::exception& error) {
    if (const auto* http = dynamic_cast<const HttpClientException*>(&error)) return http->compactText();
    if (const auto* message = dynamic_cast<const MessageException*>(&error)) return message->toString();
    return QString::fromUtf8(error.what());
}

QString compactError(const std::exception_ptr& error) {
    if (!error) return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Caught by reference, the exception keeps its dynamic type, which the casts in the other
        // overload depend on.
        return compactError(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString errorTrace(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // The runtime knows the current type only while the exception is being handled, hence the
        // rethrow and the work inside the handler.
        const std::type_info* type = abi::__cxa_current_exception_type();
        if (!type) return QStringLiteral("unknown");
        int status = 0;
        // The demangled name is allocated with malloc and must be released with free; if
        // demangling fails, the raw type name is used.
        std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                         &std::free);
        return QString::fromLatin1(status == 0 && name ? name.get() : type->name());
    }
}

}  // namespace ov
