#pragma once

#include "app/common/json.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace ov {

namespace detail {

// Raised while a salvage walk or its final decoding runs on this thread; nested salvages log
// nothing while it is above 0.
int& salvageProbeDepth();

template<typename F>
decltype(auto) probing(F&& body) {
    struct Lower {
        ~Lower() { --salvageProbeDepth(); }
    };
    ++salvageProbeDepth();
    Lower lower;
    return std::forward<F>(body)();
}

// Keeps every value of `document` that `accepts` still takes, in stored order, and names
// the dropped ones in `damaged`. `accepts` sees the whole candidate document each time.
Json salvageDocument(const Json& document, const std::function<bool(const Json&)>& accepts, QStringList& damaged);

// "Discarded damaged <label> values <paths>: <short failure>", at warning level, unless a
// probe of an outer document is running. The short failure never quotes a stored value.
void logDiscarded(const QString& label, const QStringList& damaged, const std::exception_ptr& failure);

}  // namespace detail

// Decodes a stored JSON object into its record, salvaging what it can when the strict decoder
// fails: values that still decode are kept, damaged ones are dropped (the record's defaults
// take their place), one warning names the dropped paths (dns.nameserver, rules[3]), and the
// record is decoded from what is left. A document that decodes is returned as decoded and
// nothing is logged. When even the salvaged document fails, that failure reaches the caller
// (after the line is logged); a document that is not an object gets the strict failure back.
//
//   Config config = decodeSalvaging(QStringLiteral("config"), json,
//                                   [](const Json& j) { return fromJson<Config>(j); });
//
// The walk decodes a candidate once per tested value (quadratic in the document's size); it
// serves settings-sized documents. Values nested deeper than 64 levels are dropped whole
// rather than repaired.
template<typename Decode>
auto decodeSalvaging(const QString& label, const Json& document, Decode&& decode)
    -> std::invoke_result_t<Decode&, const Json&> {
    std::exception_ptr failure;
    try {
        return decode(document);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!document.is_object()) std::rethrow_exception(failure);
    QStringList damaged;
    const std::function<bool(const Json&)> accepts = [&decode](const Json& candidate) {
        try {
            (void)decode(candidate);
            return true;
        } catch (...) {
            return false;
        }
    };
    const Json salvaged = detail::probing([&] { return detail::salvageDocument(document, accepts, damaged); });
    detail::logDiscarded(label, damaged, failure);
    return detail::probing([&]() -> decltype(auto) { return decode(salvaged); });
}

}  // namespace ov
