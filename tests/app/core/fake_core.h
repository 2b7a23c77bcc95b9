#pragma once

// A scripted core in a child process: the test executable run again with OV_FAKE_CORE_SOCKET
// set connects to that socket like the real core and answers each request as its arguments'
// "do" says. It lives in a fresh process, so it may use anything.
//
//   (none)          {"result": {"method": ..., "arguments": ...}}
//   "never"         no answer
//   "delayMs"       the answer after that many real milliseconds
//   "error"         {"error": {"code": "config_rejected", "message": "bad profile", "details": 3}}
//   "connections"   a connection list of "count" entries (large with a few hundred)
//   "spill"         the answer written to the spill folder, sent as {"file": path}
//   "spillOutside"  a file in a subfolder of the spill folder
//   "spillBroken"   a spill file that is not JSON
//   "events"        a "message" call with events (one broken, one not an object) before the answer
//   "junk"          frames that are not JSON, an array, a reply without id, a reply to nobody,
//                   a known and an unknown callback method, then the answer
//   "disconnect"    closes the pipe without answering and exits
//   "truncate"      half a frame, then exits
//   "replyTwice"    the answer twice

#include <QString>

#include <sys/types.h>

namespace ov::testing {

// Starts the fake core for the socket path; the spill folder is where it writes spill files.
pid_t spawnFakeCore(const QString& socketPath, const QString& spillFolder);
// Kills and reaps it.
void endFakeCore(pid_t pid);
// The fake core's "connections" answer, {"connections": [...]}, as text.
std::string fakeConnectionListText(int count);

}  // namespace ov::testing
