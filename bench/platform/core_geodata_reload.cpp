// The longest pause of a transfer through the mixed port while the core reloads a profile that
// names ten categories of the bundled GEOSITE.dat and a country of GEOIP.dat, as a replaced
// geodata file makes it do: the profile is compiled on the core's worker, its geodata loaded
// again, and the result swapped in. A client sends 16 KiB every millisecond through an HTTP
// CONNECT tunnel routed DIRECT; a loopback sink notes the longest gap between two reads. Each
// iteration is one reload (with reload 0: the same time without one, the machine's own gaps).
// "standard" loads every category of the files instead of the ten.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
using ovbench::connectLoopback;
using ovbench::listenLoopback;
using ovbench::portOf;
using Json = nlohmann::json;

std::string profileText(bool standard) {
  std::string text = std::string("geodata-mode: true\ngeodata-loader: ") + (standard ? "standard" : "memconservative") + "\nrules:\n";
  for (const char* c : {"cn", "geolocation-!cn", "category-ads-all", "google", "apple", "microsoft", "telegram",
                        "netflix", "private", "openai"})
    text += std::string("  - GEOSITE,") + c + ",REJECT\n";
  return text + "  - GEOIP,CN,REJECT,no-resolve\n  - MATCH,DIRECT\n";
}

void sendAll(int fd, const std::string& data) {
  for (size_t at = 0; at < data.size();) {
    const ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    at += size_t(n);
  }
}

void readExactly(int fd, char* into, size_t n) {
  for (size_t at = 0; at < n;) {
    const ssize_t got = recv(fd, into + at, n - at, 0);
    if (got <= 0) throw std::runtime_error("the core closed the pipe");
    at += size_t(got);
  }
}

// The program's end of the control pipe, to the core's executable started on it (ended by its
// pid): calls, and their replies with events skipped.
class Pipe {
public:
  explicit Pipe(const std::string& dir) {
    const std::string path = dir + "/pipe.sock";
    _listen = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(_listen, 1);
    _pid = fork();
    if (_pid == 0) {
      execl(OV_HARBEX_CORE, OV_HARBEX_CORE, path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    _fd = accept(_listen, nullptr, nullptr);
  }
  ~Pipe() {
    close(_fd);  // ends the core's run
    if (_pid > 0 && waitpid(_pid, nullptr, 0) != _pid) kill(_pid, SIGKILL);
    close(_listen);
  }
  Json call(const std::string& method, const Json& arguments) {
    const std::string body = Json{{"id", std::to_string(++_next)}, {"method", method}, {"arguments", arguments}}.dump();
    const uint32_t n = uint32_t(body.size());
    sendAll(_fd, std::string{char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24 & 0xff)} + body);
    while (true) {
      unsigned char header[4];
      readExactly(_fd, reinterpret_cast<char*>(header), 4);
      std::string frame(size_t(header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24), '\0');
      readExactly(_fd, frame.data(), frame.size());
      Json reply = Json::parse(frame);
      if (reply.value("method", "") != "message") return reply;
    }
  }

private:
  int _listen = -1;
  int _fd = -1;
  pid_t _pid = -1;
  int _next = 0;
};

// Reads its one connection to the end, noting the longest gap between two reads while asked.
struct Sink {
  int fd = listenLoopback();
  uint16_t port = portOf(fd);
  std::atomic<bool> measuring{false};
  std::atomic<int64_t> longestNs{0};
  std::atomic<int64_t> bytes{0};
  std::thread thread{[this] {
    const int c = accept(fd, nullptr, nullptr);
    if (c < 0) return;
    std::vector<char> buffer(256 * 1024);
    Clock::time_point last = Clock::now();
    ssize_t n;
    while ((n = recv(c, buffer.data(), buffer.size(), 0)) > 0) {
      const auto now = Clock::now();
      bytes += n;
      if (measuring) {
        const int64_t gap = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
        if (gap > longestNs) longestNs = gap;
      }
      last = now;
    }
    close(c);
  }};
  ~Sink() {
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
  }
};

void BM_TransferPauseThroughGeodataReload(benchmark::State& state) {
  const bool standard = state.range(0) != 0;
  const bool reload = state.range(1) != 0;
  state.SetLabel(std::string(standard ? "standard" : "memconservative") + (reload ? ", reloading" : ", no reload"));
  char folder[] = "/tmp/geo-reload-bench-XXXXXX";
  const std::string dir = mkdtemp(folder);
  for (const char* name : {"GEOSITE.dat", "GEOIP.dat"})
    std::filesystem::copy_file(std::string(OV_GEO_ASSETS) + "/" + name, dir + "/" + name);
  const std::string profile = dir + "/profile.yaml";
  FILE* f = fopen(profile.c_str(), "w");
  fputs(profileText(standard).c_str(), f);
  fclose(f);
  const int probe = listenLoopback();
  const uint16_t mixedPort = portOf(probe);
  close(probe);
  {
    Pipe pipe(dir);
    const Json setup = {{"base", {{"path", profile}, {"overlay", "mixed-port: " + std::to_string(mixedPort)}}},
                        {"selected-map", Json::object()}};
    pipe.call("core.init", {{"home-dir", dir}, {"version", 1}});
    if (pipe.call("config.setup", setup).contains("error")) state.SkipWithError("the profile was refused");
    pipe.call("listener.start", nullptr);

    Sink sink;
    const int client = connectLoopback(mixedPort);
    sendAll(client, "CONNECT 127.0.0.1:" + std::to_string(sink.port) + " HTTP/1.1\r\n\r\n");
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(client, &c, 1, 0) == 1) head += c;
    if (head.find(" 200 ") == std::string::npos) state.SkipWithError("tunnel failed");
    std::atomic<bool> sending{true};
    std::atomic<int64_t> senderLate{0};
    std::thread sender([&] {
      const std::string block(16 * 1024, 'x');
      for (auto next = Clock::now(); sending; next += std::chrono::milliseconds(1)) {
        std::this_thread::sleep_until(next);
        const int64_t late = (Clock::now() - next).count();
        if (sink.measuring && late > senderLate) senderLate = late;
        if (send(client, block.data(), block.size(), MSG_NOSIGNAL) <= 0) return;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the tunnel runs steadily
    int64_t longest = 0, senderLateMax = 0;
    double reloadMs = 0;
    for (auto _ : state) {
      sink.longestNs = 0;
      senderLate = 0;
      sink.measuring = true;
      const auto start = Clock::now();
      if (reload) {
        if (pipe.call("config.setup", setup).contains("error")) state.SkipWithError("the reload was refused");
      }
      const auto took = Clock::now() - start;
      // A reload's aftermath (freeing the old geodata) counts too: as long again, at least 200 ms.
      std::this_thread::sleep_for(std::max<Clock::duration>(took, std::chrono::milliseconds(200)));
      sink.measuring = false;
      reloadMs = std::max(reloadMs, std::chrono::duration<double, std::milli>(took).count());
      longest = std::max<int64_t>(longest, sink.longestNs);
      senderLateMax = std::max<int64_t>(senderLateMax, senderLate);
    }
    sending = false;
    sender.join();
    const int64_t carried = sink.bytes;
    shutdown(client, SHUT_RDWR);
    close(client);
    if (carried == 0) state.SkipWithError("nothing arrived");
    state.counters["longest_pause_ms"] = double(longest) / 1e6;
    state.counters["reload_ms"] = reloadMs;
    state.counters["sender_late_ms"] = double(senderLateMax) / 1e6;  // the machine's own delay
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TransferPauseThroughGeodataReload)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
