#include "platform/core/lib/mitm/script_engine.h"

#include <duktape.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ovplat::core {

namespace {

constexpr size_t kMaxLogs = 64;
constexpr size_t kMaxLogLine = 4096;

// The heap's bookkeeping: bytes in use against the limit, the deadline, and the output that
// the native functions write.
struct Heap {
  size_t used = 0, limit = 0;
  std::chrono::steady_clock::time_point deadline;
  bool timedOut = false, refused = false;  // refused: an allocation passed the limit
  ScriptOutput* out = nullptr;
};

// Every block carries its size in front, so that frees and reallocations keep `used` exact.
constexpr size_t kHeader = alignof(std::max_align_t);

void* allocate(void* udata, duk_size_t size) {
  auto& heap = *static_cast<Heap*>(udata);
  if (size == 0) return nullptr;
  if (heap.used + size > heap.limit) {
    heap.refused = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  heap.used += size;
  return block + kHeader;
}

void release(void* udata, void* ptr) {
  if (!ptr) return;
  auto* block = static_cast<unsigned char*>(ptr) - kHeader;
  size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  static_cast<Heap*>(udata)->used -= size;
  std::free(block);
}

void* reallocate(void* udata, void* ptr, duk_size_t size) {
  auto& heap = *static_cast<Heap*>(udata);
  if (!ptr) return allocate(udata, size);
  if (size == 0) {
    release(udata, ptr);
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(ptr) - kHeader;
  size_t old = 0;
  std::memcpy(&old, block, sizeof old);
  if (size > old && heap.used + (size - old) > heap.limit) {
    heap.refused = true;
    return nullptr;
  }
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
  if (!grown) return nullptr;
  std::memcpy(grown, &size, sizeof size);
  heap.used = heap.used - old + size;
  return grown + kHeader;
}

Heap& heapOf(duk_context* ctx) {
  duk_memory_functions f;
  duk_get_memory_functions(ctx, &f);
  return *static_cast<Heap*>(f.udata);
}

std::string stringAt(duk_context* ctx, duk_idx_t idx) {
  duk_size_t n = 0;
  const char* s = duk_to_lstring(ctx, idx, &n);
  return std::string(s, n);
}

// A body as text, or in binary mode as a Uint8Array over a copy of its bytes.
void pushBody(duk_context* ctx, const std::string& body, bool binary) {
  if (!binary) {
    duk_push_lstring(ctx, body.data(), body.size());
    return;
  }
  void* bytes = duk_push_fixed_buffer(ctx, body.size());
  if (!body.empty()) std::memcpy(bytes, body.data(), body.size());
  duk_push_buffer_object(ctx, -1, 0, body.size(), DUK_BUFOBJ_UINT8ARRAY);
  duk_remove(ctx, -2);
}

void pushHeaders(duk_context* ctx, const HeaderList& headers) {
  duk_push_object(ctx);
  for (const auto& [name, value] : headers) {
    // A repeated name keeps its values joined, as a header line would.
    if (duk_get_prop_lstring(ctx, -1, name.data(), name.size())) {
      std::string joined = stringAt(ctx, -1) + ", " + value;
      duk_pop(ctx);
      duk_push_lstring(ctx, joined.data(), joined.size());
    } else {
      duk_pop(ctx);
      duk_push_lstring(ctx, value.data(), value.size());
    }
    duk_put_prop_lstring(ctx, -2, name.data(), name.size());
  }
}

HeaderList headersAt(duk_context* ctx, duk_idx_t idx) {
  HeaderList out;
  duk_enum(ctx, idx, DUK_ENUM_OWN_PROPERTIES_ONLY);
  while (duk_next(ctx, -1, 1)) {
    std::string name = stringAt(ctx, -2), value = stringAt(ctx, -1);
    if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
    duk_pop_2(ctx);
  }
  duk_pop(ctx);
  return out;
}

// Reads one object of changes (url, status, headers, body) at `idx`.
void readChanges(duk_context* ctx, duk_idx_t idx, ScriptOutput& out) {
  idx = duk_normalize_index(ctx, idx);
  if (duk_get_prop_string(ctx, idx, "url") && !duk_is_undefined(ctx, -1)) out.url = stringAt(ctx, -1);
  duk_pop(ctx);
  if (duk_get_prop_string(ctx, idx, "status") && duk_is_number(ctx, -1)) out.status = int(duk_get_int(ctx, -1));
  else if (duk_is_string(ctx, -1)) out.status = std::atoi(duk_get_string(ctx, -1));
  duk_pop(ctx);
  if (duk_get_prop_string(ctx, idx, "headers") && duk_is_object(ctx, -1)) out.headers = headersAt(ctx, -1);
  duk_pop(ctx);
  if (duk_get_prop_string(ctx, idx, "body") && !duk_is_undefined(ctx, -1) && !duk_is_null(ctx, -1)) {
    if (duk_is_buffer_data(ctx, -1)) {
      duk_size_t n = 0;
      const void* p = duk_get_buffer_data(ctx, -1, &n);
      out.body = std::string(static_cast<const char*>(p), n);
    } else {
      out.body = stringAt(ctx, -1);
    }
  }
  duk_pop(ctx);
}

duk_ret_t done(duk_context* ctx) {
  ScriptOutput& out = *heapOf(ctx).out;
  if (out.done) return 0;
  out.done = true;
  if (!duk_is_object(ctx, 0)) return 0;
  if (duk_get_prop_string(ctx, 0, "response") && duk_is_object(ctx, -1)) {
    out.answers = true;
    readChanges(ctx, -1, out);
    duk_pop(ctx);
    return 0;
  }
  duk_pop(ctx);
  readChanges(ctx, 0, out);
  return 0;
}

duk_ret_t consoleLog(duk_context* ctx) {
  ScriptOutput& out = *heapOf(ctx).out;
  const duk_idx_t n = duk_get_top(ctx);
  std::string line;
  for (duk_idx_t i = 0; i < n; ++i) {
    if (i) line += ' ';
    line += stringAt(ctx, i);
  }
  if (line.size() > kMaxLogLine) line.resize(kMaxLogLine);
  if (out.logs.size() < kMaxLogs) out.logs.push_back(std::move(line));
  return 0;
}

}  // namespace

bool timedOut(void* udata) {
  auto& heap = *static_cast<Heap*>(udata);
  if (!heap.timedOut && std::chrono::steady_clock::now() >= heap.deadline) heap.timedOut = true;
  return heap.timedOut;
}

ScriptOutput runScript(const ScriptInput& in) {
  ScriptOutput out;
  Heap heap;
  heap.limit = in.memoryLimit;
  heap.out = &out;
  heap.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(in.timeoutMs);
  duk_context* ctx = duk_create_heap(allocate, reallocate, release, &heap, nullptr);
  if (!ctx) {
    out.error = "the script engine could not start within its memory limit";
    return out;
  }
  // The exchange as the script sees it.
  duk_push_global_object(ctx);
  if (in.exchange) {
    duk_push_object(ctx);
    duk_push_lstring(ctx, in.url.data(), in.url.size());
    duk_put_prop_string(ctx, -2, "url");
    duk_push_lstring(ctx, in.method.data(), in.method.size());
    duk_put_prop_string(ctx, -2, "method");
    pushHeaders(ctx, in.requestHeaders);
    duk_put_prop_string(ctx, -2, "headers");
    if (in.requestBody) {
      pushBody(ctx, *in.requestBody, in.binaryBody);
      duk_put_prop_string(ctx, -2, "body");
    }
    duk_put_prop_string(ctx, -2, "$request");
    if (in.response) {
      duk_push_object(ctx);
      duk_push_int(ctx, in.status);
      duk_put_prop_string(ctx, -2, "status");
      pushHeaders(ctx, in.responseHeaders);
      duk_put_prop_string(ctx, -2, "headers");
      if (in.responseBody) {
        pushBody(ctx, *in.responseBody, in.binaryBody);
        duk_put_prop_string(ctx, -2, "body");
      }
      duk_put_prop_string(ctx, -2, "$response");
    }
  }
  duk_push_lstring(ctx, in.argument.data(), in.argument.size());
  if (in.argumentJson && duk_safe_call(
                             ctx, [](duk_context* c, void*) -> duk_ret_t {
                               duk_json_decode(c, -1);
                               return 1;
                             },
                             nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
    duk_pop(ctx);
    duk_push_lstring(ctx, in.argument.data(), in.argument.size());
  }
  duk_put_prop_string(ctx, -2, "$argument");
  duk_push_c_function(ctx, done, 1);
  duk_put_prop_string(ctx, -2, "$done");
  duk_push_object(ctx);
  duk_push_c_function(ctx, consoleLog, DUK_VARARGS);
  duk_put_prop_string(ctx, -2, "log");
  duk_put_prop_string(ctx, -2, "console");
  duk_pop(ctx);

  duk_push_lstring(ctx, in.name.data(), in.name.size());
  const bool failed = duk_pcompile_lstring_filename(ctx, 0, in.source.data(), in.source.size()) != 0 || duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS;
  std::string error;
  if (failed) {
    if (heap.timedOut) error = "the script ran past its time limit of " + std::to_string(in.timeoutMs) + " ms";
    else error = stringAt(ctx, -1);
    if (!heap.timedOut && heap.refused) error += " (past the memory limit of " + std::to_string(in.memoryLimit) + " bytes)";
  }
  duk_destroy_heap(ctx);
  if (failed) {
    // A failed script changes nothing, whatever it handed over before.
    std::vector<std::string> logs = std::move(out.logs);
    out = ScriptOutput();
    out.logs = std::move(logs);
    out.error = std::move(error);
  }
  return out;
}

}  // namespace ovplat::core

// The engine asks this now and then while a script runs; once true it stays true, and the
// script ends with an error.
extern "C" duk_bool_t ov_script_timed_out(void* udata) { return ovplat::core::timedOut(udata) ? 1 : 0; }
