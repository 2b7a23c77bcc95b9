// A small mutating fuzz driver for GCC builds (libFuzzer needs clang). It replays the seed and
// regression inputs given as folders, then mutates them at random until the time budget is spent.
// A crash (signal, sanitizer report or uncaught exception) leaves the input that caused it on disk.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run, kept where the crash handlers can reach it.
const Bytes* current = nullptr;
std::string crashPrefix = "fuzz-crash";

void dumpCurrent() {
  static bool dumped = false;
  if (dumped || current == nullptr) return;
  dumped = true;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a, to name the file
  for (uint8_t b : *current) hash = (hash ^ b) * 1099511628211ull;
  char name[256];
  std::snprintf(name, sizeof name, "%s-%016llx.bin", crashPrefix.c_str(),
                static_cast<unsigned long long>(hash));
  if (FILE* f = std::fopen(name, "wb")) {
    std::fwrite(current->data(), 1, current->size(), f);
    std::fclose(f);
    std::fprintf(stderr, "fuzz: the failing input (%zu bytes) is in %s\n", current->size(), name);
  }
}

void onSignal(int sig) {
  dumpCurrent();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Tokens that readers of JSON, YAML, rule lists and queries treat specially.
using namespace std::string_view_literals;
const std::string_view kTokens[] = {
    "{", "}", "[", "]", ":", ",", "\"", "'", "\\", "\\0", "\\u0000", "\\uFEFF", "\xEF\xBB\xBF",
    "\n", "\r\n", "\t", " ", "#", "&a ", "*a", "<<", "- ", "? ", "|", ">", "---", "...", "!!str ",
    "%YAML 1.2\n", "=", "!", "&&", "||", "(", ")", "\xC2\x85", "\xC3\xA9", "\xF0\x9F\x98\x80",
    "\xFF", "\xED\xA0\x80", "1e999", "-0", "18446744073709551616", "9223372036854775808",
    "no-resolve", "src", "\0"sv};

class Mutator final {
 public:
  explicit Mutator(uint64_t seed) : _rng(seed) {}

  size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(_rng); }

  void mutate(Bytes& b, const std::vector<Bytes>& pool) {
    const size_t steps = 1 + below(4);
    for (size_t i = 0; i < steps; ++i) step(b, pool);
    if (b.size() > kMaxSize) b.resize(kMaxSize);
  }

 private:
  static constexpr size_t kMaxSize = 1 << 16;

  void step(Bytes& b, const std::vector<Bytes>& pool) {
    switch (below(8)) {
      case 0:  // flip a bit
        if (!b.empty()) b[below(b.size())] ^= static_cast<uint8_t>(1u << below(8));
        break;
      case 1:  // set a random byte
        if (!b.empty()) b[below(b.size())] = static_cast<uint8_t>(below(256));
        break;
      case 2: {  // delete a run
        if (b.empty()) break;
        const size_t at = below(b.size());
        const size_t n = 1 + below(std::min<size_t>(16, b.size() - at));
        b.erase(b.begin() + at, b.begin() + at + n);
        break;
      }
      case 3: {  // insert a token
        const std::string_view t = kTokens[below(std::size(kTokens))];
        b.insert(b.begin() + below(b.size() + 1), t.begin(), t.end());
        break;
      }
      case 4: {  // duplicate a run in place
        if (b.empty()) break;
        const size_t at = below(b.size());
        const size_t n = 1 + below(std::min<size_t>(64, b.size() - at));
        Bytes run(b.begin() + at, b.begin() + at + n);
        b.insert(b.begin() + below(b.size() + 1), run.begin(), run.end());
        break;
      }
      case 5: {  // splice a run of another input
        const Bytes& other = pool[below(pool.size())];
        if (other.empty()) break;
        const size_t at = below(other.size());
        const size_t n = 1 + below(std::min<size_t>(128, other.size() - at));
        b.insert(b.begin() + below(b.size() + 1), other.begin() + at, other.begin() + at + n);
        break;
      }
      case 6: {  // repeat a run many times, for nesting and size limits
        if (b.empty()) break;
        const size_t at = below(b.size());
        const size_t n = 1 + below(std::min<size_t>(4, b.size() - at));
        Bytes run(b.begin() + at, b.begin() + at + n);
        const size_t times = 16 + below(2048);
        Bytes rep;
        for (size_t k = 0; k < times && rep.size() < kMaxSize; ++k) rep.insert(rep.end(), run.begin(), run.end());
        b.insert(b.begin() + at, rep.begin(), rep.end());
        break;
      }
      default:  // cut short
        if (!b.empty()) b.resize(below(b.size()));
        break;
    }
  }

  std::mt19937_64 _rng;
};

// Folders of inputs; arguments starting with "-" are options, read by main.
std::vector<Bytes> readInputs(int argc, char** argv) {
  std::vector<Bytes> inputs;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[i], ec)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      std::ifstream in(path, std::ios::binary);
      inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return inputs;
}

void run(const Bytes& input) {
  current = &input;
  LLVMFuzzerTestOneInput(input.data(), input.size());
  current = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = std::filesystem::path(argv[0]).filename().string();
  crashPrefix = "fuzz-crash-" + (self.rfind("fuzz_", 0) == 0 ? self.substr(5) : self);
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) std::signal(sig, onSignal);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(dumpCurrent);

  // The environment's OV_FUZZ_SECONDS wins over "-seconds=N" (the build's default), so a run can
  // be made longer or shorter without reconfiguring.
  double seconds = 15.0;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "-seconds=", 9) == 0) seconds = std::atof(argv[i] + 9);
  if (const char* secondsText = std::getenv("OV_FUZZ_SECONDS"); secondsText && *secondsText)
    seconds = std::atof(secondsText);
  const char* seedText = std::getenv("OV_FUZZ_SEED");
  const uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10)
                                 : static_cast<uint64_t>(std::random_device{}());

  std::vector<Bytes> pool = readInputs(argc, argv);
  for (const Bytes& input : pool) run(input);
  std::printf("fuzz: %zu seed and regression inputs pass; mutating for %.0f s (seed %llu)\n",
              pool.size(), seconds, static_cast<unsigned long long>(seed));
  if (pool.empty()) pool.emplace_back();

  Mutator mutator(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  size_t kept = 0;  // bytes of the mutants kept in the pool
  Bytes input;
  while (std::chrono::steady_clock::now() < deadline) {
    input = pool[mutator.below(pool.size())];
    mutator.mutate(input, pool);
    run(input);
    ++runs;
    // Keep a few mutants as new starting points, so mutations compound; the pool stays within
    // 16 MiB, as several harnesses run at once under the sanitizers.
    if (pool.size() < 4096 && kept + input.size() <= (16u << 20) && mutator.below(64) == 0) {
      kept += input.size();
      pool.push_back(input);
    }
  }
  std::printf("fuzz: %llu mutated runs, no failure\n", static_cast<unsigned long long>(runs));
  return 0;
}
