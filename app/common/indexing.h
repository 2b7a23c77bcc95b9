#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace ov {

// Fractional order keys in base 62 ("0-9A-Za-z", ascending in character-code order). A key
// is an integer part (a head letter fixing its length, then digits) and a fraction that never
// ends in "0"; keys sort as plain strings in list order, and a key exists strictly between any
// two, so one item can be inserted or moved without renumbering the others. The first key of
// an empty list is "a0".
class Indexing final {
public:
    static constexpr const char* kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

    static Indexing& instance();

    // A key strictly between `a` and `b`; an absent one is the open end. Throws
    // OrderKeyException on an invalid key or when `a` is not below `b`.
    QString generateKeyBetween(const std::optional<QString>& a, const std::optional<QString>& b) const;
    // `n` ascending keys between `a` and `b`. With `b` given they crowd towards `a`.
    QList<QString> generateNKeysBetween(const std::optional<QString>& a, const std::optional<QString>& b,
                                        int n) const;
    QList<QString> generateNKeys(int n) const { return generateNKeysBetween(std::nullopt, std::nullopt, n); }
};

inline Indexing& indexing() { return Indexing::instance(); }

// Failure of an order-key operation; the message is the fixed text followed by the value.
class OrderKeyException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ov
