#include "platform/core/lib/mitm/json_program.h"

extern "C" {
#include <jq.h>
}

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

namespace ovplat::core {

namespace {

// Definitions in front of every program: the builtins that would reach past the body (the
// environment, further inputs, module files, the program's own location) answer nothing, and
// debug output goes nowhere. A program cannot start with "import" or "include" behind them.
constexpr const char* kPrelude =
    "def env: {}; def input: error(\"no further input\"); def inputs: empty; "
    "def input_filename: null; def input_line_number: 0; def modulemeta: error(\"no modules\"); "
    "def get_search_list: []; def get_prog_origin: null; def get_jq_origin: null; def debug: .; def stderr: .; "
    "{} as $ENV | (\n";

std::string jvText(jv value) {
  if (jv_get_kind(value) == JV_KIND_STRING) {
    std::string s(jv_string_value(value), size_t(jv_string_length_bytes(jv_copy(value))));
    jv_free(value);
    return s;
  }
  jv dumped = jv_dump_string(value, 0);
  std::string s = jv_string_value(dumped);
  jv_free(dumped);
  return s;
}

void collectError(void* data, jv message) {
  auto& errors = *static_cast<std::string*>(data);
  if (!errors.empty()) errors += "; ";
  errors += jvText(jq_format_error(message));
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
[[noreturn]] void evaluate(int fd, const JsonProgramInput& in) {
  const rlim_t seconds = rlim_t(in.timeoutMs / 1000 + 2);  // the parent kills first; a backstop
  const rlimit cpu{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  if (const size_t now = dataBytes(); now > 0) {
    const rlimit data{rlim_t(now + in.memoryLimit), rlim_t(now + in.memoryLimit)};
    ::setrlimit(RLIMIT_DATA, &data);
  }
  std::string result = "E";
  std::string errors;
  jq_state* jq = jq_init();
  if (!jq) {
    result += "the JSON program engine could not start";
  } else {
    jq_set_error_cb(jq, collectError, &errors);
    jq_set_attr(jq, jv_string("JQ_LIBRARY_PATH"), jv_array());
    const std::string program = std::string(kPrelude) + in.program + "\n)";
    if (!jq_compile_args(jq, program.c_str(), jv_object())) {
      result += "the program does not compile: " + errors;
    } else {
      jv value = jv_parse_sized(in.body.data(), int(in.body.size()));
      if (!jv_is_valid(value)) {
        result += "the body is not JSON: " + jvText(jv_invalid_get_msg(value));
      } else {
        jq_start(jq, value, 0);
        jv out = jq_next(jq);
        if (jq_halted(jq)) {
          jv_free(out);
          result += "the program halted";
        } else if (jv_is_valid(out)) {
          result = "O" + jvText(jv_dump_string(out, 0));
        } else if (jv_invalid_has_msg(jv_copy(out))) {
          result += "the program failed: " + jvText(jv_invalid_get_msg(out));
        } else {
          jv_free(out);
          result += "the program gave no output";
        }
      }
    }
    jq_teardown(&jq);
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
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    out.error = "the JSON program could not start";
    return out;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    evaluate(fds[1], in);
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
