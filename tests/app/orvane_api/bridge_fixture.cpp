/*
 * Stands in for the native library behind the bridge, with plain C functions that the binding
 * finds by name. A dispatched request is copied, recorded and answered by the callback that the
 * test has set: the synchronous form returns the reply, the asynchronous one posts it from another
 * thread. The functions reach the fake through one global pointer that binding() sets, so
 * binding() must run before any of them is called.
 */
#include "bridge_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace ov::testing {

namespace {

// C entry points have no context argument, so they share this pointer. The fake bound last is the
// one served.
FakeLibrary* active = nullptr;
// Stays null until the binding installs its posting function, and until then post drops messages.
OrvanePostMessage hostPost = nullptr;

int32_t fakeVersion() { return active->version; }

void fakeDispatch(int32_t op, int64_t channel, uint8_t* buffer, int32_t, int32_t length) {
    // The callee owns the request buffer, so the bytes are copied out before it is freed.
    FakeLibrary::Call call{op, channel, QByteArray(reinterpret_cast<const char*>(buffer), length)};
    std::free(buffer);
    QByteArray reply;
    {
        // The lock covers recording and answering but ends before the post, so nothing that the
        // post sets off has to wait for it.
        std::lock_guard lock(active->mutex);
        active->calls.append(call);
        reply = active->asyncReply(call);
    }
    if (!reply.isEmpty()) FakeLibrary::postFromThread(channel, reply);
}

OrvaneReply fakeDispatchSync(int32_t op, uint8_t* buffer, int32_t, int32_t length) {
    FakeLibrary::Call call{op, 0, QByteArray(reinterpret_cast<const char*>(buffer), length)};
    std::free(buffer);
    std::lock_guard lock(active->mutex);
    active->calls.append(call);
    const QByteArray reply = active->syncReply(call);
    // The extra byte avoids malloc(0), which may return null, when the reply is empty. The caller
    // gives the block back through fakeFree.
    auto* data = static_cast<uint8_t*>(std::malloc(size_t(reply.size()) + 1));
    std::memcpy(data, reply.constData(), size_t(reply.size()));
    return {data, int32_t(reply.size())};
}

uint8_t* fakeAlloc(int32_t capacity) { return static_cast<uint8_t*>(std::malloc(size_t(capacity))); }
uint8_t* fakeResize(uint8_t* b, int32_t, int32_t capacity) { return static_cast<uint8_t*>(std::realloc(b, size_t(capacity))); }
void fakeFree(uint8_t* data, int32_t) {
    std::free(data);
    std::lock_guard lock(active->mutex);
    ++active->repliesFreed;
}
void fakeSetPost(OrvanePostMessage post) { hostPost = post; }
// Accepts a table only if its size equals that of the struct compiled here; null or another size
// gives -1.
int32_t fakeInitTable(const OrvaneHostTable* table) { return table && table->size == sizeof(OrvaneHostTable) ? 0 : -1; }
void fakeShutdown() {}
OrvaneShutdown fakeShutdownCallback() { return &fakeShutdown; }
void fakeRetain(const void* p) {
    std::lock_guard lock(active->mutex);
    active->retained.append(reinterpret_cast<quintptr>(p));
}
void fakeRelease(const void* p) {
    std::lock_guard lock(active->mutex);
    active->released.append(reinterpret_cast<quintptr>(p));
}

}  // namespace

// The lookup captures this as a raw pointer, so the fake must outlive the binding. Names in
// missing resolve to null just like unknown ones.
std::shared_ptr<DispatchBinding> FakeLibrary::binding() {
    active = this;
    return std::make_shared<DispatchBinding>(
        [this](const char* name) -> void* {
            const std::string n(name);
            if (missing.count(n)) return nullptr;
            if (n == "orvane_api_version") return reinterpret_cast<void*>(&fakeVersion);
            if (n == "orvane_api_dispatch") return reinterpret_cast<void*>(&fakeDispatch);
            if (n == "orvane_api_dispatch_sync") return reinterpret_cast<void*>(&fakeDispatchSync);
            if (n == "orvane_api_buffer_alloc") return reinterpret_cast<void*>(&fakeAlloc);
            if (n == "orvane_api_buffer_resize") return reinterpret_cast<void*>(&fakeResize);
            if (n == "orvane_api_reply_free") return reinterpret_cast<void*>(&fakeFree);
            if (n == "orvane_api_set_post_message") return reinterpret_cast<void*>(&fakeSetPost);
            if (n == "orvane_api_init_host_table") return reinterpret_cast<void*>(&fakeInitTable);
            if (n == "orvane_api_shutdown_callback") return reinterpret_cast<void*>(&fakeShutdownCallback);
            // Matched by suffix, so the retain functions of all handle types share one recorder.
            if (n.ends_with("_retain")) return reinterpret_cast<void*>(&fakeRetain);
            if (n.ends_with("_release")) return reinterpret_cast<void*>(&fakeRelease);
            return nullptr;
        },
        QStringLiteral("the test's fake library"));
}

void FakeLibrary::post(int64_t channel, const QByteArray& message) {
    // Through the posting function the binding installed, as the library does.
    if (hostPost) hostPost(channel, reinterpret_cast<const uint8_t*>(message.constData()), int32_t(message.size()));
}

void FakeLibrary::postFromThread(int64_t channel, QByteArray message) {
    // Joining makes the post complete before returning, so successive calls keep their order.
    std::thread([channel, message] { post(channel, message); }).join();
}

// Runs until the full time has passed even when no events are left, so ms is a fixed wait.
void turnLoop(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace ov::testing
