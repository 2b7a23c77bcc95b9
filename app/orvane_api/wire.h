#pragma once

// The byte encoding of the native bridge: every argument and result crosses it little-endian,
// with no header. Texts, byte strings and lists carry a 4-byte unsigned count; the reader
// checks each count against the bytes that are left, so a negative, oversized or truncated
// value is a WireDecodeError and never a read past the buffer.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace ov {

// Base of every failure the bridge raises itself.
class BridgeError : public std::runtime_error {
public:
    explicit BridgeError(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const noexcept { return _message; }
    QString toString() const { return _message; }

private:
    QString _message;
};

// Bytes that do not decode as the type that was expected.
class WireDecodeError final : public BridgeError {
public:
    using BridgeError::BridgeError;
};

// Where request buffers live. The library's allocator in the running program, so that the
// library takes the buffer over without a copy; the heap in tests.
class BufferAllocator {
public:
    virtual ~BufferAllocator() = default;
    virtual uint8_t* allocate(int32_t capacity) = 0;
    // Moves the first oldCapacity bytes into a buffer of newCapacity and frees the old one.
    virtual uint8_t* resize(uint8_t* buffer, int32_t oldCapacity, int32_t newCapacity) = 0;
    // Frees a buffer that was never handed to the library (encoding failed).
    virtual void release(uint8_t* buffer, int32_t capacity) = 0;
};

class HeapAllocator final : public BufferAllocator {
public:
    uint8_t* allocate(int32_t capacity) override;
    uint8_t* resize(uint8_t* buffer, int32_t oldCapacity, int32_t newCapacity) override;
    void release(uint8_t* buffer, int32_t capacity) override;
    static HeapAllocator& shared();
};

// One request: starts at 8 bytes of capacity and grows to the larger of twice the capacity
// and what a write needs. Frees its buffer unless it was taken.
class WireWriter final {
public:
    struct Buffer {
        uint8_t* data = nullptr;
        int32_t capacity = 0;
        int32_t length = 0;
    };

    explicit WireWriter(BufferAllocator& allocator);
    ~WireWriter();
    WireWriter(const WireWriter&) = delete;
    WireWriter& operator=(const WireWriter&) = delete;

    void writeBool(bool value);
    void writeI32(int32_t value);
    void writeU32(uint32_t value);
    void writeU64(uint64_t value);
    void writeF64(double value);
    void writeText(const QString& text);
    void writeUtf8(const QByteArray& utf8);
    void writeBytes(const QByteArray& bytes);
    // A count of items or bytes; throws BridgeError beyond 2,147,483,647.
    void writeCount(qsizetype count);
    void writeEnumIndex(int index) { writeU32(static_cast<uint32_t>(index)); }
    void writeRaw(const void* data, qsizetype size);

    template<typename T, typename F>
    void writeList(const QList<T>& items, F writeItem) {
        writeCount(items.size());
        for (const T& item : items) writeItem(*this, item);
    }
    template<typename T, typename F>
    void writeOptional(const std::optional<T>& value, F writeValue) {
        writeBool(value.has_value());
        if (value) writeValue(*this, *value);
    }

    const uint8_t* data() const { return _buffer.data; }
    int32_t length() const { return _buffer.length; }
    int32_t capacity() const { return _buffer.capacity; }
    QByteArray bytes() const;
    // Hands the buffer over; the writer no longer frees it.
    Buffer take();

private:
    uint8_t* reserve(qsizetype size);

    BufferAllocator& _allocator;
    Buffer _buffer;
};

// Reads one reply in place. Decoded texts and byte strings are copies.
class WireReader final {
public:
    WireReader(const uint8_t* data, qsizetype size) : _data(data), _size(size) {}
    explicit WireReader(const QByteArray& bytes)
        : WireReader(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()) {}
    // A reader reads in place: it must not outlive its bytes.
    explicit WireReader(QByteArray&&) = delete;

    bool readBool();
    uint8_t readU8();
    int32_t readI32();
    uint32_t readU32();
    uint64_t readU64();
    double readF64();
    // Strict UTF-8: a malformed sequence is an error, never a replacement character.
    QString readText();
    QByteArray readBytes();
    // A count of items of at least minItemSize bytes each, checked against what is left.
    int32_t readCount(qsizetype minItemSize = 1);
    // An enumeration index below valueCount.
    int readEnumIndex(int valueCount, const char* typeName);

    template<typename F>
    auto readList(F readItem, qsizetype minItemSize = 1) -> QList<decltype(readItem(*this))> {
        const int32_t count = readCount(minItemSize);
        QList<decltype(readItem(*this))> items;
        items.reserve(count);
        for (int32_t i = 0; i < count; ++i) items.append(readItem(*this));
        return items;
    }
    template<typename F>
    auto readOptional(F readValue) -> std::optional<decltype(readValue(*this))> {
        if (!readBool()) return std::nullopt;
        return readValue(*this);
    }

    qsizetype remaining() const { return _size - _pos; }
    qsizetype position() const { return _pos; }

private:
    const uint8_t* take(qsizetype size, const char* what);
    template<typename T>
    T scalar(const char* what);

    const uint8_t* _data;
    qsizetype _size;
    qsizetype _pos = 0;
};

}  // namespace ov
