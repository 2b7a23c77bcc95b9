#pragma once

// A native object the library handed out: its address, the size hint that came with it, and
// the one reference this side owns, dropped exactly once (on release or destruction).

#include "app/orvane_api/library.h"

#include <QtGlobal>

#include <atomic>
#include <memory>

namespace ov {

class WireReader;
class WireWriter;

struct RawHandle {
    quint64 address = 0;
    qint32 sizeHint = 0;
    static RawHandle decode(WireReader& reader);
};

class NativeHandle final {
public:
    NativeHandle(std::shared_ptr<DispatchBinding> binding, HandleType type, RawHandle raw);
    ~NativeHandle();
    NativeHandle(const NativeHandle&) = delete;
    NativeHandle& operator=(const NativeHandle&) = delete;

    // Writes the address for a call after adding the reference the library takes over;
    // HandleReleasedError after release.
    void writeArgument(WireWriter& writer);
    // Drops this side's reference; later calls do nothing.
    void release();
    bool isReleased() const { return _released.load(); }
    quint64 address() const;
    qint32 sizeHint() const { return _raw.sizeHint; }
    HandleType type() const { return _type; }

private:
    std::shared_ptr<DispatchBinding> _binding;
    HandleType _type;
    RawHandle _raw;
    std::atomic<bool> _released{false};
};

}  // namespace ov
