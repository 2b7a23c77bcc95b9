// The editor's text buffer through liborvane_api.so, as the editor calls it: keystroke edits
// and line lookups on a 50 MB document (each one synchronous native call with its encoding,
// dispatch and decoding), and building a rope from a 10 MB file's bytes by the chunked upload.

#include "app/orvane_api/api/editor.h"
#include "app/orvane_api/orvane_lib.h"
#include "bench/support/orvane_bench.h"


#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using namespace ov;
using benchsupport::runTask;

// A configuration-like text of about `bytes` UTF-8 bytes, with some multi-byte characters.
QByteArray documentBytes(qsizetype bytes) {
    QByteArray out;
    out.reserve(bytes + 128);
    for (int i = 0; out.size() < bytes; ++i) {
        out += "  - name: \"node ";
        out += QByteArray::number(i);
        out += (i % 7 == 0) ? " 东京 \xF0\x9F\x9A\x80\"" : "\"";
        out += ", type: ss, port: 443\n";
    }
    return out;
}

std::shared_ptr<RopeBridge>& bigRope() {
    static std::shared_ptr<RopeBridge> rope = runTask(RopeBridge::fromUtf8Chunked(documentBytes(50 << 20)));
    return rope;
}

void BM_Insert50MB(benchmark::State& state) {
    auto& rope = bigRope();
    std::mt19937_64 rng(1);
    for (auto _ : state) rope->insert(rng() % rope->lenChars(), QStringLiteral("x"));
    state.counters["chars"] = double(rope->lenChars());
}
BENCHMARK(BM_Insert50MB)->Unit(benchmark::kMicrosecond);

void BM_Remove50MB(benchmark::State& state) {
    auto& rope = bigRope();
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        const quint64 at = rng() % (rope->lenChars() - 1);
        rope->remove(at, at + 1);
    }
}
BENCHMARK(BM_Remove50MB)->Unit(benchmark::kMicrosecond);

// The text of one line and its start: what painting a line and moving the caret ask.
void BM_LineLookup50MB(benchmark::State& state) {
    auto& rope = bigRope();
    const quint64 lines = rope->lenLines();
    std::mt19937_64 rng(3);
    for (auto _ : state) {
        const quint64 line = rng() % lines;
        benchmark::DoNotOptimize(rope->line(line));
        benchmark::DoNotOptimize(rope->lineToChar(line));
    }
}
BENCHMARK(BM_LineLookup50MB)->Unit(benchmark::kMicrosecond);

void BM_CharToLine50MB(benchmark::State& state) {
    auto& rope = bigRope();
    std::mt19937_64 rng(4);
    for (auto _ : state) benchmark::DoNotOptimize(rope->charToLine(rng() % rope->lenChars()));
}
BENCHMARK(BM_CharToLine50MB)->Unit(benchmark::kMicrosecond);

// One block of 256 lines, as the editor fetches them.
void BM_CachedLinesBlock50MB(benchmark::State& state) {
    auto& rope = bigRope();
    const quint64 blocks = rope->lenLines() / 256;
    std::mt19937_64 rng(5);
    for (auto _ : state) {
        const quint64 start = (rng() % blocks) * 256;
        benchmark::DoNotOptimize(rope->cachedLinesRange(start, start + 256));
    }
}
BENCHMARK(BM_CachedLinesBlock50MB)->Unit(benchmark::kMicrosecond);

// 10 MB of bytes to a rope: the upload's new, 40 awaited pushes, finish (validation and the
// tree's build) and the release of both handles.
void BM_ChunkedUpload10MB(benchmark::State& state) {
    const QByteArray bytes = documentBytes(10 << 20);
    for (auto _ : state) {
        auto rope = runTask(RopeBridge::fromUtf8Chunked(bytes));
        rope->release();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ChunkedUpload10MB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runOrvaneBenchmarks(argc, argv, [] { bigRope().reset(); });
}
