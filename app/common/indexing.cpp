/*
 * Computes string keys that sort between two given keys. The public methods convert to UTF-8 and
 * call keyBetween, which validates its bounds, splits each into integer part and fraction, and
 * prefers a neighbouring integer because that keeps keys short. Where no integer fits, midpoint
 * extends the fraction instead. Nothing is stored between calls, and bad input leaves through fail
 * as an OrderKeyException.
 */
#include "app/common/indexing.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string>

namespace ov {

namespace {

using std::string;

// No integer part sorts lower, so this text alone is refused as a key: nothing could be placed
// before it. With a fraction after it, it is valid.
constexpr char kSmallestInteger[] = "A00000000000000000000000000";  // "A" and 26 zeros
constexpr int kBase = 62;

[[noreturn]] void fail(const string& text) { throw OrderKeyException(text); }

int digitValue(char c) {
    const char* at = std::strchr(Indexing::kDigits, c);
    // strchr also finds the terminating zero of kDigits, so without the test a NUL inside a key
    // would count as digit 62.
    return (c != '\0' && at) ? static_cast<int>(at - Indexing::kDigits) : -1;
}

char digit(int value) { return Indexing::kDigits[value]; }

// The whole UTF-8 sequence that starts `text`: a failure text names the character, not its
// first byte.
string firstCharacter(const string& text) {
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, text.size());
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return text.substr(0, i);
    return text.substr(0, length);
}

// The length of the integer part that the key's head letter fixes.
int integerLength(const string& key) {
    const char head = key.empty() ? '\0' : key[0];
    // The length includes the head: "a" and "Z" mean 2, "b" and "Y" mean 3, "z" and "A" mean 27.
    // Heads after "a" grow longer upwards and those before "Z" grow longer downwards, so string
    // order is numeric order: "Yzz" < "Z0" < "Zz" < "a0" < "az" < "b00".
    if (head >= 'a' && head <= 'z') return head - 'a' + 2;
    if (head >= 'A' && head <= 'Z') return 'Z' - head + 2;
    fail("Invalid order key head: " + firstCharacter(key));
}

string integerPart(const string& key) {
    const int length = integerLength(key);
    if (length > static_cast<int>(key.size())) fail("Invalid order key: " + key);
    return key.substr(0, length);
}

void validateKey(const string& key) {
    if (key == kSmallestInteger) fail("Invalid order key: " + key);
    const string integer = integerPart(key);
    const string fraction = key.substr(integer.size());
    // A trailing zero would leave no room for insertion: no key fits between "a0" and "a00".
    if (!fraction.empty() && fraction.back() == '0') fail("Invalid order key: " + key);
    // Digits must be digits: a key with a stray character would not sort as a number.
    for (char c : key.substr(1)) {
        if (digitValue(c) < 0) fail("Invalid order key: " + key);
    }
}

void validateInteger(const string& integer) {
    if (static_cast<int>(integer.size()) != integerLength(integer))
        fail("Invalid integer part of order key: " + integer);
}

// Adds one from the last digit leftwards; a carry out of the front moves to the next head. "a0"
// gives "a1", "az" gives "b00", "Yzz" gives "Z0" and "Zz" gives "a0". The largest integer has no
// successor and gives nullopt.
std::optional<string> incrementInteger(const string& integer) {
    validateInteger(integer);
    const char head = integer[0];
    string digits = integer.substr(1);
    bool carry = true;
    for (int i = static_cast<int>(digits.size()) - 1; carry && i >= 0; --i) {
        const int d = digitValue(digits[i]) + 1;
        if (d == kBase) {
            digits[i] = digit(0);
        } else {
            digits[i] = digit(d);
            carry = false;
        }
    }
    if (!carry) return head + digits;
    if (head == 'Z') return string("a") + digit(0);
    if (head == 'z') return std::nullopt;
    const char next = static_cast<char>(head + 1);
    // The new head fixes a new length: lower-case heads gain a digit as they rise, upper-case ones
    // lose one.
    if (next > 'a') digits.push_back(digit(0));
    else digits.pop_back();
    return next + digits;
}

// The mirror of incrementInteger, borrowing instead of carrying: "a1" gives "a0", "a0" gives "Zz",
// "Z0" gives "Yzz" and "b00" gives "az". The smallest integer gives nullopt.
std::optional<string> decrementInteger(const string& integer) {
    validateInteger(integer);
    const char head = integer[0];
    string digits = integer.substr(1);
    bool borrow = true;
    for (int i = static_cast<int>(digits.size()) - 1; borrow && i >= 0; --i) {
        const int d = digitValue(digits[i]) - 1;
        if (d == -1) {
            digits[i] = digit(kBase - 1);
        } else {
            digits[i] = digit(d);
            borrow = false;
        }
    }
    if (!borrow) return head + digits;
    if (head == 'a') return string("Z") + digit(kBase - 1);
    if (head == 'A') return std::nullopt;
    const char previous = static_cast<char>(head - 1);
    if (previous < 'Z') digits.push_back(digit(kBase - 1));
    else digits.pop_back();
    return previous + digits;
}

// A fraction strictly between `a` and `b` (absent `b`: the open end).
string midpoint(const string& a, const std::optional<string>& b) {
    if (b && a >= *b) fail("Second order key must be greater than the first: " + a + ", " + *b);
    if ((!a.empty() && a.back() == '0') || (b && !b->empty() && b->back() == '0'))
        fail("Trailing zeros are not allowed: " + a + ", " + (b ? *b : string("null")));
    if (b) {
        // Common prefix, reading `a` as padded with "0".
        size_t n = 0;
        while (n < b->size() && (n < a.size() ? a[n] : digit(0)) == (*b)[n]) ++n;
        // A shared prefix is copied and the rest solved alone: between "1" and "12" it is "1"
        // followed by the midpoint of "" and "2", giving "11". The rest of `b` is never empty,
        // since `b` is greater than `a` and does not end in "0".
        if (n > 0) {
            return b->substr(0, n) + midpoint(n < a.size() ? a.substr(n) : string(), b->substr(n));
        }
    }
    const int dA = a.empty() ? 0 : digitValue(a[0]);
    const int dB = (b && !b->empty()) ? digitValue((*b)[0]) : kBase;
    // With a gap between the first digits, one digit in the middle is enough: "" with an open end
    // uses 0 and 62, which gives 31, "V".
    if (dB - dA > 1) return string(1, digit((dA + dB + 1) / 2));
    // Neighbouring first digits with a longer `b`: its first digit alone lies between, as "2" does
    // between "1" and "23".
    if (b && b->size() > 1) return b->substr(0, 1);
    // No digit fits, so the digit of `a` is kept and the search goes on behind it without an upper
    // bound: "1" and "2" give "1V".
    return digit(dA) + midpoint(a.empty() ? string() : a.substr(1), std::nullopt);
}

string keyBetween(const std::optional<string>& a, const std::optional<string>& b) {
    if (a) validateKey(*a);
    if (b) validateKey(*b);
    if (a && b && *a >= *b) fail("Second order key must be greater than the first: " + *a + ", " + *b);
    if (!a && !b) return "a0";
    if (!a) {
        const string ib = integerPart(*b);
        const string fb = b->substr(ib.size());
        if (ib == kSmallestInteger) return ib + midpoint(string(), fb);
        // Dropping the fraction of `b` already gives a smaller key: "a5" comes before "a5V".
        if (ib < *b) return ib;
        const auto decremented = decrementInteger(ib);
        if (!decremented) fail("Invalid order key: " + *b);
        return *decremented;
    }
    const string ia = integerPart(*a);
    const string fa = a->substr(ia.size());
    if (!b) {
        const auto incremented = incrementInteger(ia);
        return incremented ? *incremented : ia + midpoint(fa, std::nullopt);
    }
    const string ib = integerPart(*b);
    const string fb = b->substr(ib.size());
    if (ia == ib) return ia + midpoint(fa, fb);
    const auto incremented = incrementInteger(ia);
    // The next integer is used only when it stays below `b`: "a1" and "a3" give "a2", but "a1" and
    // "a2" go on to "a1V".
    if (incremented && *incremented < *b) return *incremented;
    // The fraction needs no upper bound, because the integer part of `a` already sorts below that
    // of `b`.
    return ia + midpoint(fa, std::nullopt);
}

// UTF-8 both ways, every code point kept (a leading U+FEFF too, which QString::fromUtf8 would
// drop), so a failure text shows the key as given.
std::optional<string> toUtf8Key(const std::optional<QString>& key) {
    if (!key) return std::nullopt;
    return key->toStdString();
}

QString fromUtf8Key(const string& key) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(key.data(), qsizetype(key.size())));
}

}  // namespace

Indexing& Indexing::instance() {
    static Indexing indexing;
    return indexing;
}

QString Indexing::generateKeyBetween(const std::optional<QString>& a, const std::optional<QString>& b) const {
    return fromUtf8Key(keyBetween(toUtf8Key(a), toUtf8Key(b)));
}

QList<QString> Indexing::generateNKeysBetween(const std::optional<QString>& a, const std::optional<QString>& b,
                                              int n) const {
    QList<QString> keys;
    // A count below 1 returns before the bounds are looked at, so invalid keys do not throw here.
    if (n < 1) return keys;
    if (n == 1) return {generateKeyBetween(a, b)};
    // The keys are made from one another as UTF-8 and converted once each: a generated key holds
    // only base-62 digits, so Latin-1 is its exact text.
    keys.reserve(n);
    const std::optional<string> start = toUtf8Key(a);
    if (!b) {
        string key = keyBetween(start, std::nullopt);
        keys.append(QString::fromLatin1(key.data(), qsizetype(key.size())));
        for (int i = 1; i < n; ++i) {
            // A whole key whose last digit can grow is followed by that digit's successor, as
            // keyBetween would give; the rest (a carry, a fraction) goes the long way.
            if (key.size() == static_cast<size_t>(integerLength(key)) && key.back() != digit(kBase - 1))
                key.back() = digit(digitValue(key.back()) + 1);
            else
                key = keyBetween(key, std::nullopt);
            keys.append(QString::fromLatin1(key.data(), qsizetype(key.size())));
        }
        return keys;
    }
    string key = keyBetween(start, toUtf8Key(b));
    keys.append(QString::fromLatin1(key.data(), qsizetype(key.size())));
    // Each new key goes between `a` and the one made before, so they come out descending and are
    // reversed at the end. Three keys between "a0" and "a1" are made as "a0V", "a0G", "a08".
    for (int i = 1; i < n; ++i) {
        key = keyBetween(start, key);
        keys.append(QString::fromLatin1(key.data(), qsizetype(key.size())));
    }
    std::reverse(keys.begin(), keys.end());
    return keys;
}

}  // namespace ov
