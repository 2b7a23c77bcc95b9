#pragma once

// The C interface of liborvane_api.so: what the UI program binds at run time. Plain C types
// only, so the header serves the library and its binding alike.
//
// Calls carry a request buffer that the caller allocated through orvane_api_buffer_alloc and
// filled with the operation's arguments in wire encoding (little-endian, no header). Handing
// it to a dispatch entry point gives it to the library, which frees it. Every reply starts
// with an action byte (OrvaneAction) followed by the result, the error or a panic text.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The file the binding opens, beside the running executable.
#define ORVANE_API_LIBRARY_FILE "liborvane_api.so"

// Content hash of the interface; the binding refuses a library with any other value.
#define ORVANE_API_VERSION 279494019

enum OrvaneAction { ORVANE_ACTION_SUCCESS = 0, ORVANE_ACTION_ERROR = 1, ORVANE_ACTION_CLOSE = 2, ORVANE_ACTION_PANIC = 3 };

// Wire ids of the operations. 35, 44 and 63 are unused.
enum OrvaneOperation {
  ORVANE_OP_IPC_SERVER_BIND = 1,
  ORVANE_OP_IPC_SERVER_CLOSE = 2,
  ORVANE_OP_IPC_SERVER_EVENTS = 3,
  ORVANE_OP_IPC_SERVER_SEND = 4,
  ORVANE_OP_ROPE_CACHED_LINES_RANGE = 5,
  ORVANE_OP_ROPE_CHAR_TO_LINE = 6,
  ORVANE_OP_ROPE_CREATE = 7,
  ORVANE_OP_ROPE_FROM_UTF8 = 8,
  ORVANE_OP_ROPE_GET_TEXT = 9,
  ORVANE_OP_ROPE_INSERT = 10,
  ORVANE_OP_ROPE_LEN_CHARS = 11,
  ORVANE_OP_ROPE_LEN_LINES = 12,
  ORVANE_OP_ROPE_LINE = 13,
  ORVANE_OP_ROPE_LINE_TO_CHAR = 14,
  ORVANE_OP_ROPE_OPEN_FILE = 15,
  ORVANE_OP_ROPE_REMOVE = 16,
  ORVANE_OP_ROPE_SAME_TEXT = 17,
  ORVANE_OP_ROPE_SLICE = 18,
  ORVANE_OP_ROPE_SNAPSHOT = 19,
  ORVANE_OP_ROPE_UTF8_BYTES = 20,
  ORVANE_OP_ROPE_UPLOAD_FINISH = 21,
  ORVANE_OP_ROPE_UPLOAD_NEW = 22,
  ORVANE_OP_ROPE_UPLOAD_PUSH = 23,
  ORVANE_OP_APP_ICON_FILE = 24,
  ORVANE_OP_CHECK_WIFI_SSID_PERMISSION = 25,
  ORVANE_OP_CURRENT_WIFI_SSID = 26,
  ORVANE_OP_EVALUATE_SCRIPT = 27,
  ORVANE_OP_FOLDS_COMPUTE_ALL = 28,
  ORVANE_OP_FOLDS_FIND_MATCHING_BRACKET = 29,
  ORVANE_OP_GUIDES_COMPUTE_VIEWPORT = 30,
  ORVANE_OP_HIDE_TRAY = 31,
  ORVANE_OP_HOT_KEY_EVENTS = 32,
  ORVANE_OP_INIT_APP = 33,
  ORVANE_OP_IS_AUTOSTART_ENABLED = 34,
  ORVANE_OP_NETWORK_CHANGES = 36,
  ORVANE_OP_OPEN_TRAY_MENU = 37,
  ORVANE_OP_OS_MAJOR_VERSION = 38,
  ORVANE_OP_READ_LOCAL_MACHINE_DWORD = 39,
  ORVANE_OP_REGISTER_URL_SCHEME = 40,
  ORVANE_OP_REQUEST_WIFI_SSID_PERMISSION = 41,
  ORVANE_OP_SET_AUTOSTART = 42,
  ORVANE_OP_SET_HOT_KEYS = 43,
  ORVANE_OP_SHOW_TRAY = 45,
  ORVANE_OP_START_SYSTEM_PROXY = 46,
  ORVANE_OP_STOP_SYSTEM_PROXY = 47,
  ORVANE_OP_SYSTEM_FONT_FAMILIES = 48,
  ORVANE_OP_TRANSCODE_CHARSET = 49,
  ORVANE_OP_TRAY_SIGNALS = 50,
  ORVANE_OP_WINDOW_CLOSE = 51,
  ORVANE_OP_WINDOW_ENSURE_INITIALIZED = 52,
  ORVANE_OP_WINDOW_FOCUS = 53,
  ORVANE_OP_WINDOW_GET_BOUNDS = 54,
  ORVANE_OP_WINDOW_GET_CURSOR_POSITION = 55,
  ORVANE_OP_WINDOW_GET_DISPLAYS = 56,
  ORVANE_OP_WINDOW_HIDE = 57,
  ORVANE_OP_WINDOW_IS_ALWAYS_ON_TOP = 58,
  ORVANE_OP_WINDOW_IS_EFFECT_SUPPORTED = 59,
  ORVANE_OP_WINDOW_IS_FULL_SCREEN = 60,
  ORVANE_OP_WINDOW_IS_MAXIMIZED = 61,
  ORVANE_OP_WINDOW_IS_MINIMIZED = 62,
  ORVANE_OP_WINDOW_IS_VISIBLE = 64,
  ORVANE_OP_WINDOW_MAXIMIZE = 65,
  ORVANE_OP_WINDOW_MINIMIZE = 66,
  ORVANE_OP_WINDOW_SET_ALWAYS_ON_TOP = 67,
  ORVANE_OP_WINDOW_SET_BOUNDS = 68,
  ORVANE_OP_WINDOW_SET_EFFECT = 69,
  ORVANE_OP_WINDOW_SET_FULL_SCREEN = 70,
  ORVANE_OP_WINDOW_SET_MINIMUM_SIZE = 71,
  ORVANE_OP_WINDOW_SET_PREVENT_CLOSE = 72,
  ORVANE_OP_WINDOW_SET_ROUNDED_CORNERS = 73,
  ORVANE_OP_WINDOW_SET_SKIP_TASKBAR = 74,
  ORVANE_OP_WINDOW_SET_TITLE_BAR_STYLE = 75,
  ORVANE_OP_WINDOW_SHOW = 76,
  ORVANE_OP_WINDOW_SIGNALS = 77,
  ORVANE_OP_WINDOW_START_DRAGGING = 78,
  ORVANE_OP_WINDOW_UNMAXIMIZE = 79,
  ORVANE_OP_WORDS_EXTRACT = 80
};

// A reply of a synchronous call: owned by the library until orvane_api_reply_free.
typedef struct OrvaneReply {
  uint8_t* data;
  int32_t length;
} OrvaneReply;

// The host's message posting: queues a copy of `length` bytes for the channel on the host's
// event loop and returns at once; false when the host is gone. Called from library threads.
typedef int32_t (*OrvanePostMessage)(int64_t channel, const uint8_t* data, int32_t length);

// The host interface table: its own size first, so either side can grow it.
typedef struct OrvaneHostTable {
  uint32_t size;
  uint32_t version;  // ORVANE_API_VERSION of the host
} OrvaneHostTable;

typedef void (*OrvaneShutdown)(void);

int32_t orvane_api_version(void);
// Asynchronous and stream operations: the reply (or each stream item) goes to `channel`.
void orvane_api_dispatch(int32_t operation, int64_t channel, uint8_t* buffer, int32_t capacity, int32_t length);
// Synchronous operations: runs on the calling thread.
OrvaneReply orvane_api_dispatch_sync(int32_t operation, uint8_t* buffer, int32_t capacity, int32_t length);
uint8_t* orvane_api_buffer_alloc(int32_t capacity);
uint8_t* orvane_api_buffer_resize(uint8_t* buffer, int32_t oldCapacity, int32_t newCapacity);
void orvane_api_reply_free(uint8_t* data, int32_t length);
void orvane_api_set_post_message(OrvanePostMessage post);
// 0 when the table is usable, -1 otherwise.
int32_t orvane_api_init_host_table(const OrvaneHostTable* table);
// Joins the library's threads; the host calls it once when its runtime shuts down.
OrvaneShutdown orvane_api_shutdown_callback(void);

// Reference counts of the handle types.
void orvane_api_ipc_server_retain(const void* object);
void orvane_api_ipc_server_release(const void* object);
void orvane_api_rope_bridge_retain(const void* object);
void orvane_api_rope_bridge_release(const void* object);
void orvane_api_rope_upload_retain(const void* object);
void orvane_api_rope_upload_release(const void* object);

#ifdef __cplusplus
}
#endif
