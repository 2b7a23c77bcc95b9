#pragma once

// The C interface between the runner and the UI program's library libapp.so (the "engine").
// The runner owns the top-level window and the event loop; the engine creates its view as a
// child window of it, runs the UI program on the runner's loop, and hears of start-up links that
// a second start handed over. Plain C types only; Qt objects cross as opaque pointers, which is
// sound because both sides run on the one Qt of the process.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The file the runner opens, beside its executable.
#define OV_ENGINE_LIBRARY_FILE "libapp.so"
#define OV_ENGINE_INTERFACE_VERSION 1

typedef struct OvEngineProject {
  uint32_t size;     // sizeof(OvEngineProject), so either side can grow it
  uint32_t version;  // OV_ENGINE_INTERFACE_VERSION
  // The UI program's entry-point arguments (UTF-8), in order.
  int32_t argc;
  const char* const* argv;
} OvEngineProject;

typedef struct OvEngine OvEngine;

// Starts the UI program and creates its view inside `hostWindow` (a QWindow*) at `width` by
// `height` logical pixels. Null when the view cannot be made.
typedef OvEngine* (*OvEngineCreate)(const OvEngineProject* project, void* hostWindow, int32_t width, int32_t height);
// The engine's view: a QWindow* that is a child of the host window.
typedef void* (*OvEngineView)(OvEngine* engine);
// Start-up links a later start handed over (UTF-8); untrusted input.
typedef void (*OvEngineHandOff)(OvEngine* engine, int32_t argc, const char* const* argv);
// Shuts the UI program down and destroys its view.
typedef void (*OvEngineDestroy)(OvEngine* engine);

#define OV_ENGINE_CREATE "ov_engine_create"
#define OV_ENGINE_VIEW "ov_engine_view"
#define OV_ENGINE_HAND_OFF "ov_engine_hand_off"
#define OV_ENGINE_DESTROY "ov_engine_destroy"

#ifdef __cplusplus
}
#endif
