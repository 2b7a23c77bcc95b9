#include "platform/core/lib/mitm/json_program.h"

#include "platform/core/lib/dynamic_library.h"

extern "C" {
#include <jq.h>
}

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace ovplat::core {

namespace {

// libjq, opened on the first program rather than linked: the core's start maps neither it nor
// the regular-expression library it pulls in, and a core whose rules run no program never does.
struct JqLibrary {
  decltype(&::jq_init) jq_init;
  decltype(&::jq_set_error_cb) jq_set_error_cb;
  decltype(&::jq_set_attr) jq_set_attr;
  decltype(&::jq_compile_args) jq_compile_args;
  decltype(&::jq_start) jq_start;
  decltype(&::jq_next) jq_next;
  decltype(&::jq_halted) jq_halted;
  decltype(&::jq_teardown) jq_teardown;
  decltype(&::jq_format_error) jq_format_error;
  decltype(&::jv_get_kind) jv_get_kind;
  decltype(&::jv_copy) jv_copy;
  decltype(&::jv_free) jv_free;
  decltype(&::jv_invalid_get_msg) jv_invalid_get_msg;
  decltype(&::jv_invalid_has_msg) jv_invalid_has_msg;
  decltype(&::jv_string) jv_string;
  decltype(&::jv_string_value) jv_string_value;
  decltype(&::jv_string_length_bytes) jv_string_length_bytes;
  decltype(&::jv_dump_string) jv_dump_string;
  decltype(&::jv_parse_sized) jv_parse_sized;
  decltype(&::jv_array) jv_array;
  decltype(&::jv_object) jv_object;
};

// The library's functions, or null with `error` saying why it could not be opened. Opened once,
// in the core itself, before any child forks: a child never takes the loader's locks.
const JqLibrary* jqLibrary(std::string* error = nullptr) {
  static std::string failure;
  static const JqLibrary* const library = []() -> const JqLibrary* {
    DynamicLibrary lib("libjq.so.1");
    static JqLibrary jq;
    lib.bind(jq.jq_init, "jq_init");
    lib.bind(jq.jq_set_error_cb, "jq_set_error_cb");
    lib.bind(jq.jq_set_attr, "jq_set_attr");
    lib.bind(jq.jq_compile_args, "jq_compile_args");
    lib.bind(jq.jq_start, "jq_start");
    lib.bind(jq.jq_next, "jq_next");
    lib.bind(jq.jq_halted, "jq_halted");
    lib.bind(jq.jq_teardown, "jq_teardown");
    lib.bind(jq.jq_format_error, "jq_format_error");
    lib.bind(jq.jv_get_kind, "jv_get_kind");
    lib.bind(jq.jv_copy, "jv_copy");
    lib.bind(jq.jv_free, "jv_free");
    lib.bind(jq.jv_invalid_get_msg, "jv_invalid_get_msg");
    lib.bind(jq.jv_invalid_has_msg, "jv_invalid_has_msg");
    lib.bind(jq.jv_string, "jv_string");
    lib.bind(jq.jv_string_value, "jv_string_value");
    lib.bind(jq.jv_string_length_bytes, "jv_string_length_bytes");
    lib.bind(jq.jv_dump_string, "jv_dump_string");
    lib.bind(jq.jv_parse_sized, "jv_parse_sized");
    lib.bind(jq.jv_array, "jv_array");
    lib.bind(jq.jv_object, "jv_object");
    failure = lib.failure();
    return failure.empty() ? &jq : nullptr;
  }();
  if (!library && error) *error = failure;
  return library;
}

// Definitions in front of every program: the builtins that would reach past the body (the
// environment, further inputs, module files, the program's own location) answer nothing, and
// debug output goes nowhere. A program cannot start with "import" or "include" behind them.
constexpr const char* kPrelude =
    "def env: {}; def input: error(\"no further input\"); def inputs: empty; "
    "def input_filename: null; def input_line_number: 0; def modulemeta: error(\"no modules\"); "
    "def get_search_list: []; def get_prog_origin: null; def get_jq_origin: null; def debug: .; def stderr: .; "
    "{} as $ENV | (\n";

// jq.h's own jv_is_valid is a header function, on the library's jv_get_kind.
bool isValid(const JqLibrary& jq, jv value) { return jq.jv_get_kind(value) != JV_KIND_INVALID; }

std::string jvText(const JqLibrary& jq, jv value) {
  if (jq.jv_get_kind(value) == JV_KIND_STRING) {
    std::string s(jq.jv_string_value(value), size_t(jq.jv_string_length_bytes(jq.jv_copy(value))));
    jq.jv_free(value);
    return s;
  }
  jv dumped = jq.jv_dump_string(value, 0);
  std::string s = jq.jv_string_value(dumped);
  jq.jv_free(dumped);
  return s;
}

void collectError(void* data, jv message) {
  auto& errors = *static_cast<std::string*>(data);
  if (!errors.empty()) errors += "; ";
  const JqLibrary& jq = *jqLibrary();  // opened before the program that reports
  errors += jvText(jq, jq.jq_format_error(message));
}

// The child's data pages now (statm's data + stack, in pages), which the limit grows from.
size_t dataBytes() {
  char text[256] = {};
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  unsigned long v[6] = {};
  if (std::sscanf(text, "%lu %lu %lu %lu %lu %lu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return 0;
  return size_t(v[5]) * size_t(::sysconf(_SC_PAGESIZE));
}

void writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

// The child: one byte of outcome ('O' output, 'E' error), then the text.
[[noreturn]] void evaluate(int fd, const JqLibrary& lib, const JsonProgramInput& in) {
  const rlim_t seconds = rlim_t(in.timeoutMs / 1000 + 2);  // the parent kills first; a backstop
  const rlimit cpu{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  if (const size_t now = dataBytes(); now > 0) {
    const rlimit data{rlim_t(now + in.memoryLimit), rlim_t(now + in.memoryLimit)};
    ::setrlimit(RLIMIT_DATA, &data);
  }
  std::string result = "E";
  std::string errors;
  jq_state* jq = lib.jq_init();
  if (!jq) {
    result += "the JSON program engine could not start";
  } else {
    lib.jq_set_error_cb(jq, collectError, &errors);
    lib.jq_set_attr(jq, lib.jv_string("JQ_LIBRARY_PATH"), lib.jv_array());
    const std::string program = std::string(kPrelude) + in.program + "\n)";
    if (!lib.jq_compile_args(jq, program.c_str(), lib.jv_object())) {
      result += "the program does not compile: " + errors;
    } else {
      jv value = lib.jv_parse_sized(in.body.data(), int(in.body.size()));
      if (!isValid(lib, value)) {
        result += "the body is not JSON: " + jvText(lib, lib.jv_invalid_get_msg(value));
      } else {
        lib.jq_start(jq, value, 0);
        jv out = lib.jq_next(jq);
        if (lib.jq_halted(jq)) {
          lib.jv_free(out);
          result += "the program halted";
        } else if (isValid(lib, out)) {
          result = "O" + jvText(lib, lib.jv_dump_string(out, 0));
        } else if (lib.jv_invalid_has_msg(lib.jv_copy(out))) {
          result += "the program failed: " + jvText(lib, lib.jv_invalid_get_msg(out));
        } else {
          lib.jv_free(out);
          result += "the program gave no output";
        }
      }
    }
    lib.jq_teardown(&jq);
  }
  writeAll(fd, result.data(), result.size());
  ::_exit(0);  // no exit handlers of the parent's run in the child
}

}  // namespace

std::string unquotedProgram(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') return text.substr(1, text.size() - 2);
  if (text.size() >= 2 && text.front() == '"') {
    std::string inner;
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
        inner += '"';
        ++i;
      } else if (text[i] == '"') {
        return i + 1 == text.size() ? inner : text;  // quotes around a part only: as written
      } else {
        inner += text[i];
      }
    }
  }
  return text;
}

JsonProgramOutput runJsonProgram(const JsonProgramInput& in) {
  JsonProgramOutput out;
  std::string missing;
  const JqLibrary* lib = jqLibrary(&missing);
  if (!lib) {
    out.error = "the JSON program engine could not start: " + missing;
    return out;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    out.error = "the JSON program could not start";
    return out;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    evaluate(fds[1], *lib, in);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    out.error = "the JSON program could not start";
    return out;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(in.timeoutMs);
  std::string received;
  bool late = false, tooLong = false;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      late = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, int(std::min<int64_t>(left, 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char bytes[64 * 1024];
    const ssize_t n = ::read(fds[0], bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(bytes, size_t(n));
    if (received.size() > in.outputLimit + 1) {
      tooLong = true;
      break;
    }
  }
  ::close(fds[0]);
  if (late || tooLong) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (late || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    out.error = "the program ran past its time limit of " + std::to_string(in.timeoutMs) + " ms";
  } else if (tooLong) {
    out.error = "the program's output passes the limit of " + std::to_string(in.outputLimit) + " bytes";
  } else if (received.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out.error = "the program ended without an answer (past the memory limit of " + std::to_string(in.memoryLimit) + " bytes)";
  } else if (received.front() == 'O') {
    out.body = received.substr(1);
  } else {
    out.error = received.substr(1);
  }
  return out;
}

}  // namespace ovplat::core
