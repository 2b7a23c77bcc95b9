#pragma once

// Qt builds its list of installed fonts (fontconfig parsing its configuration and caches, then
// every family registered) the first time anything asks for a font, which is the first frame:
// tens of milliseconds of the start. Started on a worker as soon as the application object
// exists, the list fills while the program loads its library and reads its data. Qt guards its
// font database with one lock: a lookup made meanwhile, on any thread, waits for this very list
// and never builds a second one.

#include <QStringList>

#include <future>

namespace ovrunner {

// Fontconfig's own start (reading its configuration and caches) takes most of that and needs no
// application object: begun on a worker before it, it overlaps the platform plugin's start too.
// Destroying the last copy of the future waits for the worker.
std::shared_future<void> startFontConfiguration();

// The families of the filled list, filled once `configured` (when valid) is ready, so fontconfig
// is never started twice at once. Needs a QGuiApplication (or QApplication) that outlives the
// returned future; without one the future holds an empty list at once. Destroying the future
// waits for the worker.
std::future<QStringList> startFontList(std::shared_future<void> configured = {});

}  // namespace ovrunner
