#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace ov {

// Time-ordered 64-bit identifiers of stored records.
//
// Layout (bit 0 least significant):
//   63..22  milliseconds since 2024-01-01 00:00:00 UTC
//   21..12  worker id: 2 × slot + 1, so bit 12 (4096) is always set; slot 0 is the process's
//           main thread (worker id 1), every other thread that makes ids holds its own slot
//           (1..511) while it lives
//   11..0   sequence within the millisecond, 0..4095
// Each thread has its own generator; because the worker id differs per live thread, two
// threads never make the same id. A slot handed to a later thread resumes the last time and
// sequence of its previous holder, so ids of one slot strictly increase.
class Snowflake final {
public:
    static constexpr qint64 kEpochMillis = 1704067200000LL;
    static constexpr int kMaxSlots = 512;

    // Microseconds since the Unix epoch.
    using TimeSource = std::function<qint64()>;

    // A generator of its own with a fixed worker id (0..1023) and time source (the app clock
    // when empty); the thread generators come from `instance()`.
    explicit Snowflake(int workerId, TimeSource now = {});
    ~Snowflake();
    Snowflake(const Snowflake&) = delete;
    Snowflake& operator=(const Snowflake&) = delete;

    // The calling thread's generator.
    static Snowflake& instance();

    // The next id. Throws std::invalid_argument ("Clock moved backwards. Refusing to generate
    // id for N milliseconds") when the clock reads earlier than the last id's millisecond.
    // When 4096 ids are used up within a millisecond it holds the thread until the next one.
    qint64 id();
    int workerId() const { return _workerId; }

    // `id` when given, else a new id of the calling thread's generator.
    static qint64 buildId(std::optional<qint64> id = std::nullopt);

private:
    struct SlotTag {};
    Snowflake(SlotTag, int slot);
    qint64 nowMillis() const;

    int _workerId;
    int _slot = -1;
    TimeSource _now;
    qint64 _lastTimestamp = -1;
    int _sequence = 0;
};

inline Snowflake& snowflake() { return Snowflake::instance(); }

// Short unique text for temporary names and view keys: the current time in microseconds in
// decimal followed by 8 random lower-case letters.
QString uniqueId();

// 32 lower-case hexadecimal digits from the secure random source (pipe names, session ids).
QString _randomPipeId();

// `length` characters drawn independently and uniformly from a-z, A-Z and 0-9 by the secure
// random source.
QString generateRandomSecret(int length);

}  // namespace ov
