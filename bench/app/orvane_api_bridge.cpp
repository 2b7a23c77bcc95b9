// The native bridge on the paths callers use: a synchronous call through liborvane_api.so
// (request buffer, dispatch, reply, decode, release), the wire codec alone, and a 1 MiB pipe
// frame from a client socket to the subscriber of the server's event stream.

#include "app/orvane_api/api/ipc.h"
#include "app/orvane_api/orvane_lib.h"
#include "bench/support/orvane_bench.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

using namespace ov;
using benchsupport::runTask;

// A close whose failure does not matter to the figure.
void runVoid(QCoro::Task<void> task) {
    try {
        runTask(std::move(task));
    } catch (...) {
    }
}

// A call with no arguments and a one-byte result: the bridge's own cost per synchronous call.
void BM_EmptySyncCall(benchmark::State& state) {
    CallHandler& calls = OrvaneLib::instance().api().calls();
    auto none = [](WireWriter&) {};
    for (auto _ : state) {
        const bool opened = calls.sync(ORVANE_OP_OPEN_TRAY_MENU, none, [](WireReader& r) { return r.readBool(); }, nullptr);
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_EmptySyncCall);

// The smallest real system operation: a registry value that is absent.
void BM_RegistryReadSyncCall(benchmark::State& state) {
    for (auto _ : state) {
        auto value = OrvaneLib::instance().api().readLocalMachineDword(
            QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\OstrelVeltraHelperService\\Runtime"), QStringLiteral("Port"));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RegistryReadSyncCall);

// The codec alone: a system-proxy request written and a pipe event reply read.
void BM_WireCodec(benchmark::State& state) {
    const QList<QString> bypass{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("*.lan")};
    WireWriter reply(HeapAllocator::shared());
    reply.writeBool(false);
    reply.writeU32(1);
    reply.writeBool(false);
    reply.writeBytes(QByteArray(200, 'j'));
    reply.writeBool(false);
    const QByteArray replyBytes = reply.bytes();
    for (auto _ : state) {
        WireWriter w(HeapAllocator::shared());
        w.writeU32(7890);
        w.writeList(bypass, [](WireWriter& x, const QString& s) { x.writeText(s); });
        w.writeOptional(std::optional<QString>(), [](WireWriter& x, const QString& s) { x.writeText(s); });
        benchmark::DoNotOptimize(w.length());
        IpcEvent e = decodeReply(replyBytes, IpcEvent::decode, raiseTextError);
        benchmark::DoNotOptimize(e.bytes.size());
    }
}
BENCHMARK(BM_WireCodec);

constexpr qsizetype kFrame = 1 << 20;

// Decoding one 1 MiB message item as the stream's channel receives it.
void BM_StreamFrameDecode1MiB(benchmark::State& state) {
    WireWriter w(HeapAllocator::shared());
    w.writeBool(false);
    w.writeU32(1);
    w.writeBool(false);
    w.writeBytes(QByteArray(kFrame, 'x'));
    w.writeBool(false);
    const QByteArray message = w.bytes();
    for (auto _ : state) {
        IpcEvent e = decodeReply(message, IpcEvent::decode, raiseTextError);
        benchmark::DoNotOptimize(e.bytes.constData());
    }
    state.SetBytesProcessed(state.iterations() * kFrame);
}
BENCHMARK(BM_StreamFrameDecode1MiB);

// A 1 MiB frame from a client socket through the library's pipe server, its stream message,
// the channel and the decoder, to the subscriber.
void BM_StreamFrame1MiBThroughPipe(benchmark::State& state) {
    static int serial = 0;
    const QString name = QStringLiteral("\\\\.\\pipe\\HarbexCore_bench%1").arg(++serial);
    std::shared_ptr<IpcServer> server = runTask(IpcServer::bind(name));
    int received = 0;
    bool connected = false;
    BridgeStream<IpcEvent> events = server->events();
    auto subscription = events.listen([&](const IpcEvent& e) {
        if (e.kind == IpcEventKind::connected) connected = true;
        if (e.kind == IpcEventKind::message) received += e.bytes.size() == kFrame;
    });
    const QString path = QDir(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"))).filePath(QStringLiteral("ostrel-veltra/HarbexCore_bench%1.sock").arg(serial));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        state.SkipWithError("cannot connect to the pipe");
        return;
    }
    while (!connected) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::string frame(4 + size_t(kFrame), 'x');
    const uint32_t n = uint32_t(kFrame);
    std::memcpy(frame.data(), &n, 4);
    for (auto _ : state) {
        const int before = received;
        std::thread writer([&] {
            size_t off = 0;
            while (off < frame.size()) {
                const ssize_t w = ::send(fd, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
                if (w <= 0) break;
                off += size_t(w);
            }
        });
        while (received == before) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        writer.join();
    }
    state.SetBytesProcessed(state.iterations() * kFrame);
    ::close(fd);
    runVoid(server->close());
    subscription.cancel();
}
BENCHMARK(BM_StreamFrame1MiBThroughPipe)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runOrvaneBenchmarks(argc, argv); }
