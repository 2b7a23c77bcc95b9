/*
 * Guards a library object's address with a released flag: address, and writeArgument through it,
 * throw once release has set the flag.
 */
#include "app/orvane_api/handle.h"

#include "app/orvane_api/reply.h"
#include "app/orvane_api/wire.h"

namespace ov {

RawHandle RawHandle::decode(WireReader& reader) {
    RawHandle h;
    h.address = reader.readU64();
    h.sizeHint = reader.readI32();
    return h;
}

NativeHandle::NativeHandle(std::shared_ptr<DispatchBinding> binding, HandleType type, RawHandle raw)
    : _binding(std::move(binding)), _type(type), _raw(raw) {}

NativeHandle::~NativeHandle() { release(); }

quint64 NativeHandle::address() const {
    if (_released) throw HandleReleasedError(handleTypeName(_type));
    return _raw.address;
}

void NativeHandle::writeArgument(WireWriter& writer) {
    // Fetched first, so a released handle throws before a reference is added.
    const quint64 a = address();
    _binding->retain(_type, reinterpret_cast<const void*>(static_cast<quintptr>(a)));
    writer.writeU64(a);
}

void NativeHandle::release() {
    // exchange shows false to one caller only, so release followed by destruction drops one
    // reference.
    if (_released.exchange(true)) return;
    _binding->release(_type, reinterpret_cast<const void*>(static_cast<quintptr>(_raw.address)));
}

}  // namespace ov
