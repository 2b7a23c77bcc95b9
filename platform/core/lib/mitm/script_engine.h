#pragma once

// The interception's scripts run in an embedded ECMAScript engine (Duktape) that offers nothing
// beyond the language: no files, no network, no processes, no timers. A script sees the exchange
// as "$request" (and "$response" in the response phase) and its "$argument", writes with
// "console.log", and hands its changes to "$done" (a body as text or as bytes: a Uint8Array or
// ArrayBuffer); it is stopped at its time limit and when its
// heap passes the memory limit. One call runs one script on a fresh heap; calls on different
// threads do not share anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/mitm/capture.h"

namespace ovplat::core {

struct ScriptInput {
  std::string source, name;
  bool exchange = true;  // false for scheduled and event scripts: no "$request" then
  bool response = false;
  std::string url, method;
  HeaderList requestHeaders;
  std::optional<std::string> requestBody;  // absent unless the script asks for the body
  int status = 0;
  HeaderList responseHeaders;
  std::optional<std::string> responseBody;
  std::string argument;
  bool argumentJson = false;
  bool binaryBody = false;  // bodies as Uint8Array objects over their bytes
  int64_t timeoutMs = 10000;
  size_t memoryLimit = 256 * 1024 * 1024;
};

struct ScriptOutput {
  bool done = false;  // "$done" was called
  // Changes the script handed over; absent fields stay as they were.
  std::optional<std::string> url, body;
  std::optional<HeaderList> headers;
  std::optional<int> status;
  // In the request phase, "$done({response: {...}})" answers the client without the server;
  // status, headers and body then describe that answer.
  bool answers = false;
  std::vector<std::string> logs;  // "console.log" lines, at most 64
  std::string error;  // thrown, timed out or out of memory; nothing else applies then
};

ScriptOutput runScript(const ScriptInput& input);

}  // namespace ovplat::core
