#pragma once

namespace ovrunner {

// The program: clears a stale system proxy on request; hands the start over to a running
// instance of this user; else opens the hidden main window with the UI program and runs the
// event loop. 0 on success (cleared, handed over, loop ended); 1 when the stale proxy could not
// be cleared or the window could not be made.
int runnerMain(int argc, char** argv);

}  // namespace ovrunner
