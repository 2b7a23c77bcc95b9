// The native bridge's reply decoder over arbitrary bytes: every reply shape the bindings
// decode, each ending in its value or in one of the bridge's own errors.

#include "app/orvane_api/handle.h"
#include "app/orvane_api/records.h"
#include "app/orvane_api/reply.h"
#include "app/orvane_api/wire.h"

#include <cstddef>
#include <cstdint>

namespace {

template<typename Decode>
void tryDecode(const uint8_t* data, size_t size, Decode decode, ov::ErrorDecoder error) {
    try {
        (void)ov::decodeReply(data, qsizetype(size), decode, error);
    } catch (const ov::BridgeError&) {
    } catch (const ov::StreamClosed&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ov;
    tryDecode(data, size, [](WireReader& r) { return IpcEvent::decode(r); }, raiseTextError);
    tryDecode(data, size, [](WireReader& r) { return NetworkState::decode(r); }, raiseTextError);
    tryDecode(data, size, [](WireReader& r) { return RawHandle::decode(r); }, raiseTextError);
    tryDecode(data, size, [](WireReader& r) { return r.readList([](WireReader& x) { return x.readText(); }, 4); }, raiseTextError);
    tryDecode(data, size, [](WireReader& r) { return r.readOptional([](WireReader& x) { return x.readBytes(); }); }, nullptr);
    tryDecode(data, size, [](WireReader& r) { return readEnum<WifiSsidPermission>(r); }, nullptr);
    tryDecode(data, size, [](WireReader& r) { return r.readOptional([](WireReader& x) { return x.readU32(); }); }, nullptr);
    return 0;
}
