/*
 * Decodes rope and upload requests from the wire, runs them on reference-counted objects and
 * encodes the replies. A handle is the object's address: the constructor puts it in a live set,
 * the destructor takes it out, and a request's handle is looked up there before it is used as a
 * pointer. Lent then locks the object and, at the end of its scope, drops the reference the host
 * added for the call. Arguments are read in wire order, the handle before the others. The longer
 * whole-text analyses copy the rope under the lock and work on the copy.
 */
#include "platform/native/rope_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/native/orvane_api.h"
#include "platform/native/rope.h"
#include "platform/native/rope_analysis.h"
#include "platform/native/runtime.h"

namespace ovplat::native {

namespace {

// Addresses of the live objects of one handle type.
template <class T>
class LiveSet {
public:
    void add(const void* p) {
        std::lock_guard lock(_mutex);
        _live.insert(p);
    }
    void remove(const void* p) {
        std::lock_guard lock(_mutex);
        _live.erase(p);
    }
    // Takes no reference, so the pointer is good only as long as a reference held elsewhere keeps
    // the object alive. The cast relies on the stored addresses having been made from T* and not
    // from its Counted base.
    T* find(const void* p) {
        std::lock_guard lock(_mutex);
        return _live.count(p) ? static_cast<T*>(const_cast<void*>(p)) : nullptr;
    }

private:
    std::mutex _mutex;
    std::set<const void*> _live;
};

class RopeObject;
class UploadObject;
LiveSet<RopeObject>& liveRopes() {
    static LiveSet<RopeObject> s;
    return s;
}
LiveSet<UploadObject>& liveUploads() {
    static LiveSet<UploadObject> s;
    return s;
}

class RopeObject final : public Counted {
public:
    explicit RopeObject(Rope rope) : rope(std::move(rope)) { liveRopes().add(this); }
    ~RopeObject() override { liveRopes().remove(this); }
    std::mutex mutex;
    Rope rope;
};

// Collects the bytes of an upload; the reservation is capped so a wrong total costs nothing.
class UploadObject final : public Counted {
public:
    explicit UploadObject(uint64_t total) {
        // The total is just a hint: 3 GiB announced reserves 1 GiB, and the string grows by itself
        // past that.
        bytes.reserve(size_t(std::min<uint64_t>(total, uint64_t(1) << 30)));
        liveUploads().add(this);
    }
    ~UploadObject() override { liveUploads().remove(this); }
    std::mutex mutex;
    std::string bytes;
    bool finished = false;
};

// The object a request names, with the reference the host added for the call, dropped at
// the end of the call.
template <class T>
class Lent {
public:
    Lent(LiveSet<T>& live, WireIn& in, const char* operation) : _object(live.find(reinterpret_cast<const void*>(uintptr_t(in.u64())))) {
        // Throwing here leaves no complete Lent, so its destructor does not run and no reference
        // is dropped for an unknown address.
        if (!_object) throw WireError(std::string(operation) + ": not a live handle");
        _lock = std::unique_lock(_object->mutex);
    }
    ~Lent() {
        // Unlocking must come first: release may delete the object, and the mutex is part of it.
        _lock.unlock();
        _object->release();
    }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    T& operator*() { return *_object; }
    T* operator->() { return _object; }

private:
    T* _object;
    std::unique_lock<std::mutex> _lock;
};

using LentRope = Lent<RopeObject>;
using LentUpload = Lent<UploadObject>;

template <class T>
std::vector<uint8_t> handleReply(T* object) {
    // The object's first reference passes to the host with the address, so nothing is released
    // here.
    WireOut w;
    w.u64(reinterpret_cast<uintptr_t>(object)).i32(int32_t(sizeof(T)));
    return successReply(std::move(w));
}

std::vector<uint8_t> ropeReply(Rope rope) { return handleReply(new RopeObject(std::move(rope))); }

std::vector<uint8_t> u64Reply(uint64_t v) {
    WireOut w;
    w.u64(v);
    return successReply(std::move(w));
}

std::vector<uint8_t> textReply(std::u16string_view text) {
    WireOut w;
    w.text(utf8FromUtf16(text));
    return successReply(std::move(w));
}

std::u16string readText(WireIn& in) { return utf16FromUtf8(in.text()); }

std::vector<uint8_t> ropeFromBytes(std::string_view bytes) {
    Rope rope;
    if (!rope.assignUtf8(bytes)) return editorOpenErrorReply(EditorOpenErrorKind::notUtf8, "stream did not contain valid UTF-8");
    return ropeReply(std::move(rope));
}

// Code 2 gives "No such file or directory (os error 2)".
std::string osErrorText(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

// A directory opens without error and fails at the first read, so it is reported as unreadable,
// not as notFound.
std::vector<uint8_t> openFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        return editorOpenErrorReply(code == ENOENT || code == ENOTDIR ? EditorOpenErrorKind::notFound : EditorOpenErrorKind::unreadable,
                                    osErrorText(code));
    }
    // Read straight into a buffer of the file's size; past it (a file growing meanwhile, or a size
    // the file system does not tell) through a small buffer appended.
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.resize(size_t(st.st_size));
    size_t have = 0;
    char spill[1 << 16];
    for (;;) {
        // Once the buffer is full the next read goes to spill, which also finds the end: a 10-byte
        // file may give 10 bytes and then 0. An append grows the buffer and have by the same n, so
        // the buffer stays full.
        const bool full = have == bytes.size();
        const ssize_t n = full ? ::read(fd, spill, sizeof spill) : ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // close may change errno, so the code is saved before it.
            const int code = errno;
            ::close(fd);
            return editorOpenErrorReply(EditorOpenErrorKind::unreadable, osErrorText(code));
        }
        if (full) bytes.append(spill, size_t(n));
        have += size_t(n);
    }
    ::close(fd);
    // Cuts off the unfilled tail when the file turned out shorter than fstat said.
    bytes.resize(have);
    return ropeFromBytes(bytes);
}

}  // namespace

std::vector<uint8_t> editorOpenErrorReply(EditorOpenErrorKind kind, std::string_view message) {
    WireOut w;
    w.action(ORVANE_ACTION_ERROR).i32(int32_t(kind)).text(message);
    return std::move(w.data());
}

std::optional<std::vector<uint8_t>> dispatchRopeSync(int32_t id, WireIn& in) {
    switch (id) {
    case ORVANE_OP_ROPE_CACHED_LINES_RANGE: {
        LentRope r(liveRopes(), in, "RopeBridge.cachedLinesRange");
        const uint64_t start = in.u64();
        // The end is clamped before counting because the count must equal the number of texts that
        // follow: on a rope of 3 lines, the range 1 to 10 gives 2. A start at or past the end
        // gives 0.
        const uint64_t end = std::min(in.u64(), r->rope.lineCount());
        WireOut w;
        w.count(end > start ? size_t(end - start) : 0);
        for (uint64_t l = start; l < end; ++l) w.text(utf8FromUtf16(r->rope.line(l)));
        return successReply(std::move(w));
    }
    case ORVANE_OP_ROPE_CHAR_TO_LINE: {
        LentRope r(liveRopes(), in, "RopeBridge.charToLine");
        return u64Reply(r->rope.lineOf(in.u64()));
    }
    case ORVANE_OP_ROPE_CREATE:
        return ropeReply(Rope(readText(in)));
    case ORVANE_OP_ROPE_GET_TEXT: {
        LentRope r(liveRopes(), in, "RopeBridge.getText");
        WireOut w;
        w.text(r->rope.utf8());
        return successReply(std::move(w));
    }
    case ORVANE_OP_ROPE_INSERT: {
        LentRope r(liveRopes(), in, "RopeBridge.insert");
        // Read in a statement of its own, because C++ does not fix the order in which call
        // arguments are evaluated.
        const uint64_t position = in.u64();
        r->rope.insert(position, readText(in));
        return successReply();
    }
    case ORVANE_OP_ROPE_LEN_CHARS: {
        // The length is in UTF-16 units, so a character outside the BMP counts as two.
        LentRope r(liveRopes(), in, "RopeBridge.lenChars");
        return u64Reply(r->rope.length());
    }
    case ORVANE_OP_ROPE_LEN_LINES: {
        LentRope r(liveRopes(), in, "RopeBridge.lenLines");
        return u64Reply(r->rope.lineCount());
    }
    case ORVANE_OP_ROPE_LINE: {
        LentRope r(liveRopes(), in, "RopeBridge.line");
        return textReply(r->rope.line(in.u64()));
    }
    case ORVANE_OP_ROPE_LINE_TO_CHAR: {
        LentRope r(liveRopes(), in, "RopeBridge.lineToChar");
        return u64Reply(r->rope.lineStart(in.u64()));
    }
    case ORVANE_OP_ROPE_REMOVE: {
        LentRope r(liveRopes(), in, "RopeBridge.remove");
        const uint64_t start = in.u64();
        r->rope.remove(start, in.u64());
        return successReply();
    }
    case ORVANE_OP_ROPE_SAME_TEXT: {
        LentRope r(liveRopes(), in, "RopeBridge.sameText");
        const void* otherAddress = reinterpret_cast<const void*>(uintptr_t(in.u64()));
        RopeObject* other = liveRopes().find(otherAddress);
        if (!other) throw WireError("RopeBridge.sameText: the other rope is not a live handle");
        const uint64_t start = in.u64();
        const uint64_t length = in.u64();
        const std::u16string splice = readText(in);
        bool same;
        // r already holds this object's lock, and a std::mutex must not be locked twice by one
        // thread, so the rope is compared with itself directly.
        if (other == &*r) {
            same = r->rope.sameText(r->rope, start, length, splice);
        } else {
            // The other rope is copied under its own lock (a snapshot is O(1)): two ropes are
            // never locked at once, so crossed calls cannot deadlock.
            Rope copy;
            {
                std::lock_guard lock(other->mutex);
                copy = other->rope;
            }
            same = r->rope.sameText(copy, start, length, splice);
        }
        // The second handle came with a reference of its own, which r does not drop, even when
        // both name the same object.
        other->release();
        WireOut w;
        w.boolean(same);
        return successReply(std::move(w));
    }
    case ORVANE_OP_ROPE_SLICE: {
        LentRope r(liveRopes(), in, "RopeBridge.slice");
        const uint64_t start = in.u64();
        // A slice that cuts a surrogate pair leaves a lone half, which goes out as U+FFFD.
        return textReply(r->rope.slice(start, in.u64()));
    }
    case ORVANE_OP_ROPE_SNAPSHOT: {
        LentRope r(liveRopes(), in, "RopeBridge.snapshot");
        // The copy is made while r holds the lock; the new object has its own mutex and is edited
        // independently.
        return ropeReply(r->rope);
    }
    case ORVANE_OP_ROPE_UPLOAD_NEW:
        return handleReply(new UploadObject(in.u64()));
    case ORVANE_OP_FOLDS_FIND_MATCHING_BRACKET: {
        LentRope r(liveRopes(), in, "foldsFindMatchingBracket");
        const auto match = matchingBracket(r->rope, in.u64());
        WireOut w;
        // The position follows only when the flag is true, so a reader must test the flag first.
        w.boolean(match.has_value());
        if (match) w.u64(*match);
        return successReply(std::move(w));
    }
    case ORVANE_OP_GUIDES_COMPUTE_VIEWPORT: {
        LentRope r(liveRopes(), in, "guidesComputeViewport");
        const uint64_t first = in.u64();
        const uint64_t last = in.u64();
        const auto blocks = computeGuides(r->rope, first, last, in.u64());
        WireOut w;
        w.count(blocks.size());
        for (const auto& b : blocks) w.i32(b.startLine).i32(b.endLine).i32(b.indentLevel).i32(b.leadingSpaces);
        return successReply(std::move(w));
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> runRopeAsync(int32_t id, WireIn& in) {
    switch (id) {
    case ORVANE_OP_ROPE_FROM_UTF8:
        return ropeFromBytes(in.bytes());
    case ORVANE_OP_ROPE_OPEN_FILE:
        return openFile(in.text());
    case ORVANE_OP_ROPE_UTF8_BYTES: {
        Rope copy;
        {
            LentRope r(liveRopes(), in, "RopeBridge.utf8Bytes");
            copy = r->rope;  // encoded outside the lock
        }
        WireOut w;
        w.bytes(copy.utf8());
        return successReply(std::move(w));
    }
    case ORVANE_OP_ROPE_UPLOAD_PUSH: {
        LentUpload u(liveUploads(), in, "RopeUpload.push");
        if (u->finished) throw WireError("RopeUpload.push: the upload is finished");
        // Chunks are joined in the order their calls get the lock. One may end in the middle of a
        // UTF-8 sequence, as decoding waits for finish.
        u->bytes += in.bytes();
        return successReply();
    }
    case ORVANE_OP_ROPE_UPLOAD_FINISH: {
        std::string bytes;
        {
            LentUpload u(liveUploads(), in, "RopeUpload.finish");
            if (u->finished) throw WireError("RopeUpload.finish: the upload is finished");
            // Set before decoding, so the upload stays finished even when the bytes turn out not
            // to be UTF-8; a later push or finish throws.
            u->finished = true;
            bytes = std::move(u->bytes);
        }
        return ropeFromBytes(bytes);
    }
    case ORVANE_OP_FOLDS_COMPUTE_ALL: {
        Rope copy;
        {
            // This scope ends before the folds are computed, so the object is unlocked and other
            // calls can edit it meanwhile.
            LentRope r(liveRopes(), in, "foldsComputeAll");
            copy = r->rope;
        }
        const auto folds = computeFolds(copy, in.u64());
        WireOut w;
        w.count(folds.size());
        for (const auto& f : folds) w.i32(f.startLine).i32(f.endLine);
        return successReply(std::move(w));
    }
    case ORVANE_OP_WORDS_EXTRACT: {
        Rope copy;
        {
            LentRope r(liveRopes(), in, "wordsExtract");
            copy = r->rope;
        }
        const auto words = extractWords(copy);
        WireOut w;
        w.count(words.size());
        for (const auto& word : words) w.text(utf8FromUtf16(word));
        return successReply(std::move(w));
    }
    default:
        return std::nullopt;
    }
}

// An address that is not live is ignored here, where Lent would throw; the three functions below
// do the same.
void retainRopeBridge(const void* object) {
    if (auto* r = liveRopes().find(object)) r->retain();
}
void releaseRopeBridge(const void* object) {
    if (auto* r = liveRopes().find(object)) r->release();
}
void retainRopeUpload(const void* object) {
    if (auto* u = liveUploads().find(object)) u->retain();
}
void releaseRopeUpload(const void* object) {
    if (auto* u = liveUploads().find(object)) u->release();
}

}  // namespace ovplat::native
