// JSON body programs: what they make of a body, how they fail, and what they cannot reach.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/lib/mitm/json_program.h"

namespace ovplat::core {
namespace {

JsonProgramOutput run(const std::string& program, const std::string& body, int64_t timeoutMs = 10000, size_t memory = 256 << 20) {
  JsonProgramInput in;
  in.program = program;
  in.body = body;
  in.timeoutMs = timeoutMs;
  in.memoryLimit = memory;
  return runJsonProgram(in);
}

TEST(JsonProgramTest, FirstOutputBecomesTheCompactBody) {
  struct Case {
    std::string program, body, expected;
  };
  const std::vector<Case> cases = {
      {".a = 1", "{\"a\": 0, \"b\": [1, 2]}", "{\"a\":1,\"b\":[1,2]}"},
      {"del(.b) | .c = \"é\"", "{\"a\":0,\"b\":1}", "{\"a\":0,\"c\":\"é\"}"},
      {"def inc: . + 1; .list |= map(inc)", "{\"list\":[1,2]}", "{\"list\":[2,3]}"},
      {".[]", "[3, 4]", "3"},  // only the first output counts
      {"if .a == null then .a = true else . end  # guarded", "{}", "{\"a\":true}"},
  };
  for (const auto& c : cases) {
    const JsonProgramOutput out = run(c.program, c.body);
    EXPECT_EQ(out.error, "") << c.program;
    EXPECT_EQ(out.body, c.expected) << c.program;
  }
}

TEST(JsonProgramTest, FailuresSayWhyAndGiveNoBody) {
  struct Case {
    std::string program, body, why;
  };
  const std::vector<Case> cases = {
      {".a = ", "{}", "does not compile"},
      {".a", "not json", "not JSON"},
      {"empty", "{}", "no output"},
      {"error(\"refused\")", "{}", "refused"},
      {".a + 1", "{\"a\":\"text\"}", "failed"},
      {"halt", "{}", "halted"},
      // What lies outside the body is out of reach.
      {"import \"x\" as x; .", "{}", "does not compile"},
      {"include \"x\"; .", "{}", "does not compile"},
      {"input", "{}", "no further input"},
      {"modulemeta", "{}", "no modules"},
  };
  for (const auto& c : cases) {
    const JsonProgramOutput out = run(c.program, c.body);
    EXPECT_EQ(out.body, "") << c.program;
    EXPECT_NE(out.error.find(c.why), std::string::npos) << c.program << ": " << out.error;
  }
}

TEST(JsonProgramTest, EnvironmentAndOriginAreHidden) {
  setenv("OV_PROGRAM_SECRET", "hidden", 1);
  const JsonProgramOutput out = run("[$ENV.OV_PROGRAM_SECRET, env.OV_PROGRAM_SECRET, input_filename, get_jq_origin, get_prog_origin]", "{}");
  unsetenv("OV_PROGRAM_SECRET");
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.body, "[null,null,null,null,null]");
}

TEST(JsonProgramTest, ProgramsStopAtTheirLimits) {
  const JsonProgramOutput spin = run("last(range(1e15))", "{}", 300);
  EXPECT_NE(spin.error.find("time limit of 300 ms"), std::string::npos) << spin.error;
#if !defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer the child grows into the free memory its allocator inherited from this
  // process, which the data limit does not count: the memory bound is the plain build's.
  const JsonProgramOutput greedy = run("[range(1e9)] | length", "{}", 60000, 32 << 20);
  EXPECT_NE(greedy.error.find("memory limit"), std::string::npos) << greedy.error;
#endif
  JsonProgramInput big;
  big.program = "[range(100000)] | map(tostring)";
  big.body = "{}";
  big.outputLimit = 1000;
  EXPECT_NE(runJsonProgram(big).error.find("passes the limit of 1000 bytes"), std::string::npos);
}

TEST(JsonProgramTest, ProgramTextLosesOnlyEnclosingQuotes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"'.a = 1'", ".a = 1"},
      {"  .a = 1  ", ".a = 1"},
      {"\".a = \\\"x\\\"\"", ".a = \"x\""},
      {"\"a\" + \"b\"", "\"a\" + \"b\""},  // quotes around a part stay
      {".a = \"x\"", ".a = \"x\""},
  };
  for (const auto& [written, program] : cases) EXPECT_EQ(unquotedProgram(written), program) << written;
}

}  // namespace
}  // namespace ovplat::core
