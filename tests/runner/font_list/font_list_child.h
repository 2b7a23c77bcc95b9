#pragma once

namespace ovrunner::testing {

inline constexpr char kFontListChildOption[] = "--font-list-child";
// The case run on a QCoreApplication only.
inline constexpr char kNoGuiApplicationCase[] = "no-gui-application";

// Runs one case in this fresh process: starts the font list on its worker, asks for fonts on
// this thread as the case says, then compares what both threads saw. Prints each mismatch on
// stderr; returns 0 when there is none.
int runFontListChild(const char* caseName);

}  // namespace ovrunner::testing
