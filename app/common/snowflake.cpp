/*
 * Makes record ids from the clock, a worker id and a sequence, and random texts for names and
 * secrets. Each thread's generator borrows a slot from one table guarded by slotMutex, and its
 * destructor hands the last time and sequence back for the next holder. Between those two moments
 * id() works on the generator's own fields and takes no lock.
 */
#include "app/common/snowflake.h"

#include "app/common/clock.h"

#include <QRandomGenerator>

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace ov {

namespace {

struct Slot {
    bool inUse = false;
    qint64 lastTimestamp = -1;
    int sequence = 0;
};

std::mutex slotMutex;
std::array<Slot, Snowflake::kMaxSlots> slots;

// On Linux the main thread's id equals the process id.
bool isMainThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

int acquireSlot() {
    std::lock_guard lock(slotMutex);
    if (isMainThread()) {
        // Slot 0 is reserved: the search for other threads starts at 1, so none of them can hold
        // it.
        slots[0].inUse = true;
        return 0;
    }
    for (int i = 1; i < Snowflake::kMaxSlots; ++i) {
        if (!slots[i].inUse) {
            slots[i].inUse = true;
            return i;
        }
    }
    throw std::runtime_error("Too many threads make record ids at once");
}

// The kernel's source (getrandom(2)), not the crypto library's: the start draws its pipe and session
// names from it, and the library's generator would bring megabytes of its code and tables in.
void secureRandomBytes(unsigned char* out, int count) {
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from `done` until the buffer is full.
    for (int done = 0; done < count;) {
        const ssize_t n = ::getrandom(out + done, static_cast<size_t>(count - done), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("The secure random source failed");
        done += static_cast<int>(n);
    }
}

}  // namespace

// The mask keeps the worker id inside its 10 bits, so 1024 becomes 0. `_slot` stays -1, and the
// destructor then leaves the table alone.
Snowflake::Snowflake(int workerId, TimeSource now) : _workerId(workerId & 0x3ff), _now(std::move(now)) {}

Snowflake::Snowflake(SlotTag, int slot) : _workerId(slot * 2 + 1), _slot(slot) {
    std::lock_guard lock(slotMutex);
    _lastTimestamp = slots[slot].lastTimestamp;
    _sequence = slots[slot].sequence;
}

Snowflake::~Snowflake() {
    if (_slot < 0) return;
    std::lock_guard lock(slotMutex);
    // State and release are written under one lock, so the next holder cannot get the slot with an
    // outdated timestamp.
    slots[_slot] = Slot{false, _lastTimestamp, _sequence};
}

Snowflake& Snowflake::instance() {
    // acquireSlot has released the mutex before the constructor locks it again; std::mutex must
    // not be locked twice by one thread.
    thread_local Snowflake generator(SlotTag{}, acquireSlot());
    return generator;
}

qint64 Snowflake::nowMillis() const { return (_now ? _now() : appClock().nowMicros()) / 1000; }

qint64 Snowflake::id() {
    qint64 now = nowMillis();
    if (now < _lastTimestamp) {
        throw std::invalid_argument("Clock moved backwards. Refusing to generate id for " +
                                    std::to_string(_lastTimestamp - now) + " milliseconds");
    }
    if (now == _lastTimestamp) {
        // 4095 + 1 wraps to 0, which marks the millisecond as used up.
        _sequence = (_sequence + 1) & 0xfff;
        if (_sequence == 0) {
            // Sequence used up: hold until the clock shows a later millisecond.
            while (now <= _lastTimestamp) now = nowMillis();
        }
    } else {
        _sequence = 0;
    }
    _lastTimestamp = now;
    // One millisecond after the epoch, worker 1 and sequence 0 give 4194304 + 4096 = 4198400.
    return ((now - kEpochMillis) << 22) | (static_cast<qint64>(_workerId) << 12) | _sequence;
}

qint64 Snowflake::buildId(std::optional<qint64> id) { return id ? *id : instance().id(); }

QString uniqueId() {
    QString text = QString::number(appClock().nowMicros());
    QRandomGenerator* random = QRandomGenerator::global();
    for (int i = 0; i < 8; ++i) text += QChar(u'a' + random->bounded(26));
    return text;
}

QString _randomPipeId() {
    std::array<unsigned char, 16> bytes{};
    secureRandomBytes(bytes.data(), static_cast<int>(bytes.size()));
    static constexpr char hex[] = "0123456789abcdef";
    QString text;
    text.reserve(32);
    for (unsigned char b : bytes) {
        text += QLatin1Char(hex[b >> 4]);
        text += QLatin1Char(hex[b & 0xf]);
    }
    return text;
}

// Draws 64 bytes at a time and discards what is left over. Without the cut at 248, the values
// 248..255 would map to "a".."h" once more and favour them.
QString generateRandomSecret(int length) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    if (length <= 0) return text;
    text.reserve(length);
    std::array<unsigned char, 64> buffer{};
    while (text.size() < length) {
        secureRandomBytes(buffer.data(), static_cast<int>(buffer.size()));
        for (unsigned char b : buffer) {
            // 248 = 4 × 62: bytes above it are dropped so every character is equally likely.
            if (b >= 248) continue;
            text += QLatin1Char(alphabet[b % 62]);
            if (text.size() == length) break;
        }
    }
    return text;
}

}  // namespace ov
