/*
 * Carries the editor's text operations to a library behind a binary call interface. Each
 * OrvaneLibApiImpl method names an operation, writes its operands in a fixed order and decodes the
 * reply, either at once through sync or as a task through async. Replies that are raw handles are
 * wrapped in RopeBridge or RopeUpload objects, which keep the API object and pass their own handle
 * back with later calls. Static creators take the API from the OrvaneLib instance, and the chunked
 * loader combines these calls into one cancellable upload.
 */
#include "app/orvane_api/api/editor.h"

#include <algorithm>

#include "app/orvane_api/orvane_lib.h"

namespace ov {

// ---------------------------------------------------------------------------------------------
// The operations' encoding, on the library's implementation

namespace {

void writeU64(WireWriter& w, quint64 v) { w.writeU64(v); }
// A free function, like readText, so that it can be passed by name as the decoder of a whole reply
// or of one list or optional element.
quint64 readU64(WireReader& r) { return r.readU64(); }
QString readText(WireReader& r) { return r.readText(); }

// Turns a raw handle from a reply into a rope object. The HandleType has to match what the
// operation created, so only operations that return a rope come through here; ropeUploadNew builds
// its own wrapper with ropeUpload.
std::shared_ptr<RopeBridge> makeRope(const std::shared_ptr<OrvaneLibApiImpl>& api, const RawHandle& raw) {
    return std::make_shared<RopeBridge>(api, std::make_shared<NativeHandle>(api->calls().binding(), HandleType::ropeBridge, raw));
}

}  // namespace

// The encoder fixes the operand order: the rope's handle first, then the numbers. Both bounds are
// quint64, so a swap would compile and merely send the wrong range.
QList<QString> OrvaneLibApiImpl::ropeCachedLinesRange(const Rope& self, quint64 startLine, quint64 endLine) {
    return _calls.sync(
        ORVANE_OP_ROPE_CACHED_LINES_RANGE,
        [&](WireWriter& w) {
            self->writeArgument(w);
            writeU64(w, startLine);
            writeU64(w, endLine);
        },
        [](WireReader& r) { return r.readList(readText, 4); }, nullptr);
}

quint64 OrvaneLibApiImpl::ropeCharToLine(const Rope& self, quint64 position) {
    return _calls.sync(
        ORVANE_OP_ROPE_CHAR_TO_LINE,
        [&](WireWriter& w) {
            self->writeArgument(w);
            writeU64(w, position);
        },
        readU64, nullptr);
}

std::shared_ptr<RopeBridge> OrvaneLibApiImpl::ropeCreate(const QString& text) {
    const RawHandle raw = _calls.sync(ORVANE_OP_ROPE_CREATE, [&](WireWriter& w) { w.writeText(text); }, RawHandle::decode, nullptr);
    // shared_from_this needs this object to be owned by a shared_ptr already; the new rope then
    // shares that ownership, so the API object lasts as long as the rope does.
    return makeRope(shared_from_this(), raw);
}

QCoro::Task<std::shared_ptr<RopeBridge>> OrvaneLibApiImpl::ropeFromUtf8(QByteArray bytes) {
    // Taken before the first suspension, so the API object is still there when the reply arrives
    // and makeRope needs it, even if the caller has let go of it.
    auto self = shared_from_this();
    // The encoder may refer to bytes because the parameter lives in the coroutine frame. The last
    // argument is raiseEditorOpenError in the three operations that turn outside content into a
    // rope (bytes, file, finished upload); the others pass nullptr.
    const RawHandle raw = co_await _calls.async(
        ORVANE_OP_ROPE_FROM_UTF8, [&](WireWriter& w) { w.writeBytes(bytes); }, RawHandle::decode, raiseEditorOpenError);
    co_return makeRope(self, raw);
}

QString OrvaneLibApiImpl::ropeGetText(const Rope& self) {
    return _calls.sync(ORVANE_OP_ROPE_GET_TEXT, [&](WireWriter& w) { self->writeArgument(w); }, readText, nullptr);
}

// Nothing is decoded and no new handle comes back: the edit applies to the rope behind self, so
// the same handle is used afterwards.
void OrvaneLibApiImpl::ropeInsert(const Rope& self, quint64 position, const QString& text) {
    _calls.sync(
        ORVANE_OP_ROPE_INSERT,
        [&](WireWriter& w) {
            self->writeArgument(w);
            writeU64(w, position);
            w.writeText(text);
        },
        decodeNothing, nullptr);
}

quint64 OrvaneLibApiImpl::ropeLenChars(const Rope& self) {
    return _calls.sync(ORVANE_OP_ROPE_LEN_CHARS, [&](WireWriter& w) { self->writeArgument(w); }, readU64, nullptr);
}

quint64 OrvaneLibApiImpl::ropeLenLines(const Rope& self) {
    return _calls.sync(ORVANE_OP_ROPE_LEN_LINES, [&](WireWriter& w) { self->writeArgument(w); }, readU64, nullptr);
}

QString OrvaneLibApiImpl::ropeLine(const Rope& self, quint64 line) {
    return _calls.sync(
        ORVANE_OP_ROPE_LINE,
        [&](WireWriter& w) {
            self->writeArgument(w);
            writeU64(w, line);
        },
        readText, nullptr);
}

quint64 OrvaneLibApiImpl::ropeLineToChar(const Rope& self, quint64 line) {
    return _calls.sync(
        ORVANE_OP_ROPE_LINE_TO_CHAR,
        [&](WireWriter& w) {
            self->writeArgument(w);
            writeU64(w, line);
        },
        readU64, nullptr);
}

QCoro::Task<std::shared_ptr<RopeBridge>> OrvaneLibApiImpl::ropeOpenFile(QString path) {
    auto self = shared_from_this();
    const RawHandle raw = co_await _calls.async(
        ORVANE_OP_ROPE_OPEN_FILE, [&](WireWriter& w) { w.writeText(path); }, RawHandle::decode, raiseEditorOpenError);
    co_return makeRope(self, raw);
}

void OrvaneLibApiImpl::ropeRemove(const Rope& self, quint64 start, quint64 end) {
    _calls.sync(
        ORVANE_OP_ROPE_REMOVE,
        [&](WireWriter& w) {
            self->writeArgument(w);
            writeU64(w, start);
            writeU64(w, end);
        },
        decodeNothing, nullptr);
}

// Both handles are written before the splice, self and then other. The splice is sent as a start
// and a length, unlike ropeSlice and ropeRemove, which send a start and an end.
bool OrvaneLibApiImpl::ropeSameText(const Rope& self, const Rope& other, quint64 spliceStart, quint64 spliceLength,
                                    const QString& spliceText) {
    return _calls.sync(
        ORVANE_OP_ROPE_SAME_TEXT,
        [&](WireWriter& w) {
            self->writeArgument(w);
            other->writeArgument(w);
            writeU64(w, spliceStart);
            writeU64(w, spliceLength);
            w.writeText(spliceText);
        },
        [](WireReader& r) { return r.readBool(); }, nullptr);
}

QString OrvaneLibApiImpl::ropeSlice(const Rope& self, quint64 start, quint64 end) {
    return _calls.sync(
        ORVANE_OP_ROPE_SLICE,
        [&](WireWriter& w) {
            self->writeArgument(w);
            writeU64(w, start);
            writeU64(w, end);
        },
        readText, nullptr);
}

// The snapshot arrives as a handle of its own and gets its own RopeBridge, separate from the one
// it was taken from.
std::shared_ptr<RopeBridge> OrvaneLibApiImpl::ropeSnapshot(const Rope& self) {
    const RawHandle raw =
        _calls.sync(ORVANE_OP_ROPE_SNAPSHOT, [&](WireWriter& w) { self->writeArgument(w); }, RawHandle::decode, nullptr);
    return makeRope(shared_from_this(), raw);
}

// Returns the task of async directly, since the decoded bytes need no wrapping; the operations
// that yield a rope are coroutines because they must build the object after the reply.
QCoro::Task<QByteArray> OrvaneLibApiImpl::ropeUtf8Bytes(Rope self) {
    return _calls.async(
        ORVANE_OP_ROPE_UTF8_BYTES, [&](WireWriter& w) { self->writeArgument(w); }, [](WireReader& r) { return r.readBytes(); },
        nullptr);
}

// The reply is a new rope handle, not the upload's. The upload object is not released here;
// fromUtf8Chunked does that itself once this task is done.
QCoro::Task<std::shared_ptr<RopeBridge>> OrvaneLibApiImpl::ropeUploadFinish(Rope upload) {
    auto self = shared_from_this();
    const RawHandle raw = co_await _calls.async(
        ORVANE_OP_ROPE_UPLOAD_FINISH, [&](WireWriter& w) { upload->writeArgument(w); }, RawHandle::decode,
        raiseEditorOpenError);
    co_return makeRope(self, raw);
}

std::shared_ptr<RopeUpload> OrvaneLibApiImpl::ropeUploadNew(quint64 totalSize) {
    const RawHandle raw =
        _calls.sync(ORVANE_OP_ROPE_UPLOAD_NEW, [&](WireWriter& w) { writeU64(w, totalSize); }, RawHandle::decode, nullptr);
    auto self = shared_from_this();
    return std::make_shared<RopeUpload>(self, std::make_shared<NativeHandle>(_calls.binding(), HandleType::ropeUpload, raw));
}

QCoro::Task<void> OrvaneLibApiImpl::ropeUploadPush(Rope upload, QByteArray chunk) {
    return _calls.async(
        ORVANE_OP_ROPE_UPLOAD_PUSH,
        [&](WireWriter& w) {
            upload->writeArgument(w);
            w.writeBytes(chunk);
        },
        decodeNothing, nullptr);
}

QCoro::Task<QList<OrvaneFoldRange>> OrvaneLibApiImpl::foldsComputeAll(Rope rope, quint64 tabSize) {
    return _calls.async(
        ORVANE_OP_FOLDS_COMPUTE_ALL,
        [&](WireWriter& w) {
            rope->writeArgument(w);
            writeU64(w, tabSize);
        },
        [](WireReader& r) { return r.readList(OrvaneFoldRange::decode, 8); }, nullptr);
}

// The optional keeps "no match" apart from a match at position 0.
std::optional<quint64> OrvaneLibApiImpl::foldsFindMatchingBracket(const Rope& rope, quint64 position) {
    return _calls.sync(
        ORVANE_OP_FOLDS_FIND_MATCHING_BRACKET,
        [&](WireWriter& w) {
            rope->writeArgument(w);
            writeU64(w, position);
        },
        [](WireReader& r) { return r.readOptional(readU64); }, nullptr);
}

// The three numbers have the same type, so the compiler cannot catch a changed order; it has to
// stay first line, last line, tab size.
QList<GuideBlock> OrvaneLibApiImpl::guidesComputeViewport(const Rope& rope, quint64 firstLine, quint64 lastLine, quint64 tabSize) {
    return _calls.sync(
        ORVANE_OP_GUIDES_COMPUTE_VIEWPORT,
        [&](WireWriter& w) {
            rope->writeArgument(w);
            writeU64(w, firstLine);
            writeU64(w, lastLine);
            writeU64(w, tabSize);
        },
        [](WireReader& r) { return r.readList(GuideBlock::decode, 16); }, nullptr);
}

QCoro::Task<QList<QString>> OrvaneLibApiImpl::wordsExtract(Rope rope) {
    return _calls.async(
        ORVANE_OP_WORDS_EXTRACT, [&](WireWriter& w) { rope->writeArgument(w); }, [](WireReader& r) { return r.readList(readText, 4); },
        nullptr);
}

// ---------------------------------------------------------------------------------------------
// RopeBridge and RopeUpload

std::shared_ptr<RopeBridge> RopeBridge::create(const QString& text) { return OrvaneLib::instance().api().ropeCreate(text); }

QCoro::Task<std::shared_ptr<RopeBridge>> RopeBridge::fromUtf8(QByteArray bytes) {
    return OrvaneLib::instance().api().ropeFromUtf8(std::move(bytes));
}

QCoro::Task<std::shared_ptr<RopeBridge>> RopeBridge::openFile(QString path) {
    return OrvaneLib::instance().api().ropeOpenFile(std::move(path));
}

QCoro::Task<std::shared_ptr<RopeBridge>> RopeBridge::fromUtf8Chunked(QByteArray bytes, ChunkSent afterChunk) {
    // Passes shared ownership of the API rather than a reference, because the coroutine below goes
    // on using it across several suspensions.
    return fromUtf8Chunked(OrvaneLib::instance().apiShared(), std::move(bytes), std::move(afterChunk));
}

// Sends the bytes in pieces of kRopeChunkBytes and reports the running total after each. A
// callback returning false stops the work and the result is a null pointer, so callers must check
// for null; a failed call throws instead. Without a callback the upload runs to its end.
QCoro::Task<std::shared_ptr<RopeBridge>> RopeBridge::fromUtf8Chunked(std::shared_ptr<OrvaneLibApiImpl> api, QByteArray bytes,
                                                                     ChunkSent afterChunk) {
    // The reference to afterChunk stays valid across the awaits, as both live in the coroutine
    // frame.
    const auto goOn = [&afterChunk](qsizetype sent) { return !afterChunk || afterChunk(sent); };
    // Exactly one chunk, or no bytes at all, still takes the single call, so the loop below is
    // entered only with more than one chunk. Empty input reports 0 once.
    if (bytes.size() <= kRopeChunkBytes) {
        // Read before the move on the next line, after which bytes no longer has a dependable
        // size.
        const qsizetype size = bytes.size();
        std::shared_ptr<RopeBridge> whole = co_await api->ropeFromUtf8(std::move(bytes));
        if (goOn(size)) co_return whole;
        // The rope already exists when the callback declines it, so it is released at once instead
        // of being handed out.
        whole->release();
        co_return std::shared_ptr<RopeBridge>();
    }
    std::shared_ptr<RopeUpload> upload = api->ropeUploadNew(quint64(bytes.size()));
    std::shared_ptr<RopeBridge> rope;
    try {
        bool stopped = false;
        // With a size of two and a half chunks, at takes 0, 1 and 2 chunks and the callback hears
        // 1, 2 and 2.5. Each push is awaited before the next, which keeps the pieces in order.
        // Cuts fall at byte counts, so one UTF-8 character may be split between two pieces.
        for (qsizetype at = 0; at < bytes.size() && !stopped; at += kRopeChunkBytes) {
            co_await upload->push(bytes.mid(at, kRopeChunkBytes));
            // The last piece is short, so the sum is capped at the real size. A false here ends
            // the loop even after the final piece.
            stopped = !goOn(std::min(bytes.size(), at + kRopeChunkBytes));
        }
        // Skipped after a stop, which leaves rope null.
        if (!stopped) rope = co_await upload->finish();
    } catch (...) {
        // Reached when a push, the finish or the callback throws; the upload is released before
        // the error goes on to the caller.
        upload->release();
        throw;
    }
    // Covers both the finished and the stopped case, and comes after finish because that call
    // still needs the upload's handle.
    upload->release();
    co_return rope;
}

QList<QString> RopeBridge::cachedLinesRange(quint64 startLine, quint64 endLine) const {
    return _api->ropeCachedLinesRange(_handle, startLine, endLine);
}
quint64 RopeBridge::charToLine(quint64 position) const { return _api->ropeCharToLine(_handle, position); }
QString RopeBridge::getText() const { return _api->ropeGetText(_handle); }
void RopeBridge::insert(quint64 position, const QString& text) { _api->ropeInsert(_handle, position, text); }
quint64 RopeBridge::lenChars() const { return _api->ropeLenChars(_handle); }
quint64 RopeBridge::lenLines() const { return _api->ropeLenLines(_handle); }
QString RopeBridge::line(quint64 line) const { return _api->ropeLine(_handle, line); }
quint64 RopeBridge::lineToChar(quint64 line) const { return _api->ropeLineToChar(_handle, line); }
void RopeBridge::remove(quint64 start, quint64 end) { _api->ropeRemove(_handle, start, end); }
bool RopeBridge::sameText(const RopeBridge& other, quint64 spliceStart, quint64 spliceLength, const QString& spliceText) const {
    // The call goes through this rope's _api; other contributes only its handle.
    return _api->ropeSameText(_handle, other._handle, spliceStart, spliceLength, spliceText);
}
QString RopeBridge::slice(quint64 start, quint64 end) const { return _api->ropeSlice(_handle, start, end); }
std::shared_ptr<RopeBridge> RopeBridge::snapshot() const { return _api->ropeSnapshot(_handle); }
QCoro::Task<QByteArray> RopeBridge::utf8Bytes() const { return _api->ropeUtf8Bytes(_handle); }
QCoro::Task<QList<OrvaneFoldRange>> RopeBridge::foldsComputeAll(quint64 tabSize) const {
    return _api->foldsComputeAll(_handle, tabSize);
}
std::optional<quint64> RopeBridge::foldsFindMatchingBracket(quint64 position) const {
    return _api->foldsFindMatchingBracket(_handle, position);
}
QList<GuideBlock> RopeBridge::guidesComputeViewport(quint64 firstLine, quint64 lastLine, quint64 tabSize) const {
    return _api->guidesComputeViewport(_handle, firstLine, lastLine, tabSize);
}
QCoro::Task<QList<QString>> RopeBridge::wordsExtract() const { return _api->wordsExtract(_handle); }

std::shared_ptr<RopeUpload> RopeUpload::create(quint64 totalSize) { return OrvaneLib::instance().api().ropeUploadNew(totalSize); }
QCoro::Task<void> RopeUpload::push(QByteArray chunk) { return _api->ropeUploadPush(_handle, std::move(chunk)); }
QCoro::Task<std::shared_ptr<RopeBridge>> RopeUpload::finish() { return _api->ropeUploadFinish(_handle); }

}  // namespace ov
