/*
 * Encodes requests into one growing buffer and decodes replies from borrowed memory. Every write
 * ends in reserve, which enlarges the buffer through the BufferAllocator, until take hands the
 * buffer over. Every read goes through the reader's take, which checks the bytes left before it
 * advances the position. The bytes carry no type tags, so values must be read in exactly the order
 * and with the types in which they were written.
 */
#include "app/orvane_api/wire.h"

#include "platform/native/utf8.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace ov {

// Scalars are copied in memory order without swapping. The uint32_t value 1 must come out as 01 00
// 00 00, which holds only on a little-endian target.
static_assert(std::endian::native == std::endian::little, "the wire is little-endian and so is every target");

namespace {

// The wire's count field is unsigned, but buffer lengths and decoded counts are int32_t, so the
// signed maximum is the limit on both sides.
constexpr qsizetype kMaxCount = std::numeric_limits<int32_t>::max();

}  // namespace

uint8_t* HeapAllocator::allocate(int32_t capacity) {
    auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    if (!p) throw std::bad_alloc();
    return p;
}

uint8_t* HeapAllocator::resize(uint8_t* buffer, int32_t, int32_t newCapacity) {
    // When realloc fails, the old block stays valid and still belongs to the caller. WireWriter
    // stores the new pointer only after this returns, so its destructor can still free the old
    // one.
    auto* p = static_cast<uint8_t*>(std::realloc(buffer, static_cast<size_t>(newCapacity)));
    if (!p) throw std::bad_alloc();
    return p;
}

void HeapAllocator::release(uint8_t* buffer, int32_t) { std::free(buffer); }

HeapAllocator& HeapAllocator::shared() {
    static HeapAllocator allocator;
    return allocator;
}

WireWriter::WireWriter(BufferAllocator& allocator) : _allocator(allocator) {
    _buffer.data = _allocator.allocate(8);
    _buffer.capacity = 8;
}

WireWriter::~WireWriter() {
    // The pointer is null once take has handed the buffer over.
    if (_buffer.data) _allocator.release(_buffer.data, _buffer.capacity);
}

// Extends the length by size and returns where the new bytes go; the pointer holds only until the
// next growth. With capacity 8 and length 6, writing 4 bytes needs 10, so the capacity doubles to
// 16. Writing 100 bytes needs 106, which exceeds 16, so the capacity becomes 106.
uint8_t* WireWriter::reserve(qsizetype size) {
    const qsizetype needed = qsizetype(_buffer.length) + size;
    if (needed > kMaxCount) throw BridgeError(QStringLiteral("A request of more than 2147483647 bytes cannot be sent"));
    if (needed > _buffer.capacity) {
        const qsizetype grown = std::min<qsizetype>(kMaxCount, std::max<qsizetype>(qsizetype(_buffer.capacity) * 2, needed));
        _buffer.data = _allocator.resize(_buffer.data, _buffer.capacity, static_cast<int32_t>(grown));
        _buffer.capacity = static_cast<int32_t>(grown);
    }
    uint8_t* at = _buffer.data + _buffer.length;
    _buffer.length = static_cast<int32_t>(needed);
    return at;
}

void WireWriter::writeRaw(const void* data, qsizetype size) {
    // An empty value may come with a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (size == 0) return;
    std::memcpy(reserve(size), data, static_cast<size_t>(size));
}

void WireWriter::writeBool(bool value) {
    const uint8_t b = value ? 1 : 0;
    writeRaw(&b, 1);
}
void WireWriter::writeI32(int32_t value) { writeRaw(&value, 4); }
void WireWriter::writeU32(uint32_t value) { writeRaw(&value, 4); }
void WireWriter::writeU64(uint64_t value) { writeRaw(&value, 8); }
void WireWriter::writeF64(double value) { writeRaw(&value, 8); }

void WireWriter::writeCount(qsizetype count) {
    // Checked before the cast, which would turn -1 into 4294967295.
    if (count < 0 || count > kMaxCount)
        throw BridgeError(QStringLiteral("A count of %1 does not fit the wire (at most 2147483647)").arg(count));
    writeU32(static_cast<uint32_t>(count));
}

// The count is in UTF-8 bytes, not characters: one character that encodes to two bytes is written
// with count 2 and takes six bytes in all.
void WireWriter::writeText(const QString& text) { writeUtf8(text.toUtf8()); }

void WireWriter::writeUtf8(const QByteArray& utf8) {
    writeCount(utf8.size());
    writeRaw(utf8.constData(), utf8.size());
}

void WireWriter::writeBytes(const QByteArray& bytes) { writeUtf8(bytes); }

QByteArray WireWriter::bytes() const { return QByteArray(reinterpret_cast<const char*>(_buffer.data), _buffer.length); }

WireWriter::Buffer WireWriter::take() {
    Buffer out = _buffer;
    // Clearing the buffer stops the destructor from releasing it. From here the receiver has to
    // free it in the way that suits the allocator it came from.
    _buffer = {};
    return out;
}

const uint8_t* WireReader::take(qsizetype size, const char* what) {
    // Comparing with what is left avoids a sum that could overflow. On failure the position has
    // not moved.
    if (size > remaining())
        throw WireDecodeError(QStringLiteral("Truncated reply: %1 needs %2 bytes at offset %3, %4 left")
                                  .arg(QLatin1String(what))
                                  .arg(size)
                                  .arg(_pos)
                                  .arg(remaining()));
    const uint8_t* at = _data + _pos;
    _pos += size;
    return at;
}

uint8_t WireReader::readU8() { return *take(1, "a byte"); }
bool WireReader::readBool() { return *take(1, "a bool") != 0; }

template<typename T>
T WireReader::scalar(const char* what) {
    T v;
    // Values are packed without padding, so an i32 after a bool starts at an odd offset. memcpy
    // reads it without needing alignment.
    std::memcpy(&v, take(sizeof v, what), sizeof v);
    return v;
}

int32_t WireReader::readI32() { return scalar<int32_t>("an i32"); }
uint32_t WireReader::readU32() { return scalar<uint32_t>("a u32"); }
uint64_t WireReader::readU64() { return scalar<uint64_t>("a u64"); }
double WireReader::readF64() { return scalar<double>("an f64"); }

int32_t WireReader::readCount(qsizetype minItemSize) {
    // Remembered before the read, so that an error names where the count starts.
    const qsizetype at = _pos;
    const uint32_t raw = readU32();
    if (raw > uint32_t(kMaxCount))
        throw WireDecodeError(QStringLiteral("Invalid count %1 at offset %2: beyond 2147483647").arg(raw).arg(at));
    // Dividing avoids the overflow that multiplying could cause. With 36 bytes left and items of
    // at least 8, 36 / 8 is 4, so a count of 5 is refused. This happens before readList reserves
    // memory, so a corrupt count cannot trigger a huge allocation. A minItemSize of 0 skips the
    // check.
    if (minItemSize > 0 && qsizetype(raw) > remaining() / minItemSize)
        throw WireDecodeError(QStringLiteral("Invalid count %1 at offset %2: only %3 bytes follow")
                                  .arg(raw)
                                  .arg(at)
                                  .arg(remaining()));
    return static_cast<int32_t>(raw);
}

QByteArray WireReader::readBytes() {
    const int32_t n = readCount(1);
    return QByteArray(reinterpret_cast<const char*>(take(n, "bytes")), n);
}

QString WireReader::readText() {
    const qsizetype at = _pos;
    const int32_t n = readCount(1);
    const uint8_t* p = take(n, "a text");
    // Must come before the decoding, because fromUtf8 replaces malformed sequences without
    // reporting them.
    if (!ovplat::native::isWellFormedUtf8(p, n))
        throw WireDecodeError(QStringLiteral("Malformed UTF-8 in the text at offset %1").arg(at));
    return QString::fromUtf8(reinterpret_cast<const char*>(p), n);
}

int WireReader::readEnumIndex(int valueCount, const char* typeName) {
    const qsizetype at = _pos;
    const uint32_t index = readU32();
    // The unsigned comparison also refuses a negative index, which arrives as a huge number. A
    // valueCount of 3 accepts 0 to 2.
    if (index >= uint32_t(valueCount))
        throw WireDecodeError(QStringLiteral("Index %1 at offset %2 is not a value of %3 (%4 values)")
                                  .arg(index)
                                  .arg(at)
                                  .arg(QLatin1String(typeName))
                                  .arg(valueCount));
    return static_cast<int>(index);
}

}  // namespace ov
