#pragma once

// The editor's text buffer in the native library. A RopeBridge is one text, positions and
// lengths in UTF-16 code units (the unit of QString), lines separated by "\n"; a RopeUpload
// collects UTF-8 chunks and becomes a RopeBridge. Each object holds one reference to its
// native object, dropped by release() or when the object goes.
//
// The editor's thresholds: texts of fewer than kRopeTextLimit characters go through create
// and getText; longer ones cross as UTF-8, at most kRopeChunkBytes per call.

#include "app/orvane_api/editor_records.h"
#include "app/orvane_api/handle.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

class OrvaneLibApiImpl;

inline constexpr qsizetype kRopeTextLimit = 131072;
inline constexpr qsizetype kRopeChunkBytes = 262144;

class RopeBridge final {
public:
    RopeBridge(std::shared_ptr<OrvaneLibApiImpl> api, std::shared_ptr<NativeHandle> handle)
        : _api(std::move(api)), _handle(std::move(handle)) {}

    static std::shared_ptr<RopeBridge> create(const QString& text);
    static QCoro::Task<std::shared_ptr<RopeBridge>> fromUtf8(QByteArray bytes);
    static QCoro::Task<std::shared_ptr<RopeBridge>> openFile(QString path);
    // UTF-8 bytes the editor's way: one fromUtf8 call up to kRopeChunkBytes, an upload of
    // consecutive chunks (each push awaited) above; the upload is released in every case.
    // `afterChunk(sent)`, when given, is asked after each chunk (after the whole text when it
    // fits one): false stops there, keeps nothing and answers null.
    using ChunkSent = std::function<bool(qsizetype sent)>;
    static QCoro::Task<std::shared_ptr<RopeBridge>> fromUtf8Chunked(QByteArray bytes, ChunkSent afterChunk = {});
    static QCoro::Task<std::shared_ptr<RopeBridge>> fromUtf8Chunked(std::shared_ptr<OrvaneLibApiImpl> api, QByteArray bytes,
                                                                    ChunkSent afterChunk = {});

    QList<QString> cachedLinesRange(quint64 startLine, quint64 endLine) const;
    quint64 charToLine(quint64 position) const;
    QString getText() const;
    void insert(quint64 position, const QString& text);
    quint64 lenChars() const;
    quint64 lenLines() const;
    QString line(quint64 line) const;
    quint64 lineToChar(quint64 line) const;
    void remove(quint64 start, quint64 end);
    bool sameText(const RopeBridge& other, quint64 spliceStart, quint64 spliceLength, const QString& spliceText) const;
    QString slice(quint64 start, quint64 end) const;
    std::shared_ptr<RopeBridge> snapshot() const;
    QCoro::Task<QByteArray> utf8Bytes() const;

    QCoro::Task<QList<OrvaneFoldRange>> foldsComputeAll(quint64 tabSize) const;
    std::optional<quint64> foldsFindMatchingBracket(quint64 position) const;
    QList<GuideBlock> guidesComputeViewport(quint64 firstLine, quint64 lastLine, quint64 tabSize) const;
    QCoro::Task<QList<QString>> wordsExtract() const;

    void release() { _handle->release(); }
    const std::shared_ptr<NativeHandle>& handle() const { return _handle; }

private:
    std::shared_ptr<OrvaneLibApiImpl> _api;
    std::shared_ptr<NativeHandle> _handle;
};

class RopeUpload final {
public:
    RopeUpload(std::shared_ptr<OrvaneLibApiImpl> api, std::shared_ptr<NativeHandle> handle)
        : _api(std::move(api)), _handle(std::move(handle)) {}

    static std::shared_ptr<RopeUpload> create(quint64 totalSize);
    QCoro::Task<void> push(QByteArray chunk);
    QCoro::Task<std::shared_ptr<RopeBridge>> finish();

    void release() { _handle->release(); }
    const std::shared_ptr<NativeHandle>& handle() const { return _handle; }

private:
    std::shared_ptr<OrvaneLibApiImpl> _api;
    std::shared_ptr<NativeHandle> _handle;
};

}  // namespace ov
