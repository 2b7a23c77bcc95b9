#pragma once

// JSON body programs in the jq language (libjq). A program runs in a child process of its own,
// forked for the run, so that its time and memory limits hold whatever it does: the child gets a
// data-size limit and is killed at the deadline. The program sees the body as its one input and
// nothing else: no input files, modules, environment or search paths. Its first output, written
// compactly, is the new body.

#include <cstdint>
#include <string>

namespace ovplat::core {

struct JsonProgramInput {
  std::string program, body;
  int64_t timeoutMs = 10000;
  size_t memoryLimit = 256 * 1024 * 1024;  // bytes the child may add to what it inherits
  size_t outputLimit = 32 * 1024 * 1024;   // a longer output is a failure
};

struct JsonProgramOutput {
  std::string body;   // the new body when `error` is empty
  std::string error;  // does not compile, body not JSON, no output, failed, past a limit
};

JsonProgramOutput runJsonProgram(const JsonProgramInput& input);

// The program of a body-rewrite line as written after its pattern: one pair of enclosing
// single quotes, or double quotes around the whole text (\" inside standing for a quote), is
// removed.
std::string unquotedProgram(std::string text);

}  // namespace ovplat::core
