/*
 * Carries the window and hot-key operations to the native library in two layers. The
 * OrvaneLibApiImpl members pair an operation code with an encoder for the arguments and a decoder
 * for the reply and hand them to _calls: async for tasks, stream for the two event feeds, sync for
 * setHotKeys. The free functions further down fetch the API object and forward to those members.
 * None of them is a coroutine, so a request is dispatched during the call itself, and successive
 * calls are dispatched in that order even when no task is awaited in between.
 */
#include "app/orvane_api/api/window.h"

#include "app/orvane_api/orvane_lib.h"

namespace ov {

// ---------------------------------------------------------------------------------------------
// The native operations

namespace {
// A free function so that windowQuery can pass it as the decoder; async derives the task's result
// type, bool, from what it returns.
bool readBool(WireReader& r) { return r.readBool(); }
// Has the shape writeOptional calls, writer first and then the value, so windowSetBounds can use
// it for all four parts.
void writeF64(WireWriter& w, double v) { w.writeF64(v); }
}  // namespace

// The shared path for operations whose reply carries no value. An operation without arguments
// leaves encode empty, and the test below then writes nothing. If encoding throws, async stores
// the error in the task, so it is raised at co_await and not from this call.
QCoro::Task<void> OrvaneLibApiImpl::windowCall(int32_t operation, std::function<void(WireWriter&)> encode) {
    // Capturing encode by reference works because async runs the encoder before it returns, while
    // this parameter still exists. An encoder kept for later would hold a dangling reference.
    return _calls.async(
        operation, [&](WireWriter& w) { if (encode) encode(w); }, decodeNothing, raiseTextError);
}

// Differs from windowCall only in the decoder: the reply must hold one bool, which becomes the
// task's result.
QCoro::Task<bool> OrvaneLibApiImpl::windowQuery(int32_t operation, std::function<void(WireWriter&)> encode) {
    return _calls.async(
        operation, [&](WireWriter& w) { if (encode) encode(w); }, readBool, raiseTextError);
}

QCoro::Task<void> OrvaneLibApiImpl::windowClose() { return windowCall(ORVANE_OP_WINDOW_CLOSE); }
QCoro::Task<void> OrvaneLibApiImpl::windowEnsureInitialized() { return windowCall(ORVANE_OP_WINDOW_ENSURE_INITIALIZED); }
QCoro::Task<void> OrvaneLibApiImpl::windowFocus() { return windowCall(ORVANE_OP_WINDOW_FOCUS); }

// The reply is a record, neither empty nor a single bool, so this and the next two operations skip
// the helpers and call async with an encoder that writes nothing.
QCoro::Task<WindowBounds> OrvaneLibApiImpl::windowGetBounds() {
    return _calls.async(ORVANE_OP_WINDOW_GET_BOUNDS, [](WireWriter&) {}, WindowBounds::decode, raiseTextError);
}

QCoro::Task<WindowPoint> OrvaneLibApiImpl::windowGetCursorPosition() {
    return _calls.async(ORVANE_OP_WINDOW_GET_CURSOR_POSITION, [](WireWriter&) {}, WindowPoint::decode, raiseTextError);
}

QCoro::Task<QList<WindowDisplay>> OrvaneLibApiImpl::windowGetDisplays() {
    return _calls.async(
        ORVANE_OP_WINDOW_GET_DISPLAYS, [](WireWriter&) {},
        [](WireReader& r) { return r.readList(WindowDisplay::decode, 8 * 9 + 1); }, raiseTextError);
}

QCoro::Task<void> OrvaneLibApiImpl::windowHide() { return windowCall(ORVANE_OP_WINDOW_HIDE); }
QCoro::Task<bool> OrvaneLibApiImpl::windowIsAlwaysOnTop() { return windowQuery(ORVANE_OP_WINDOW_IS_ALWAYS_ON_TOP); }
QCoro::Task<bool> OrvaneLibApiImpl::windowIsEffectSupported(WindowEffect effect) {
    return windowQuery(ORVANE_OP_WINDOW_IS_EFFECT_SUPPORTED, [effect](WireWriter& w) { writeEnum(w, effect); });
}
QCoro::Task<bool> OrvaneLibApiImpl::windowIsFullScreen() { return windowQuery(ORVANE_OP_WINDOW_IS_FULL_SCREEN); }
QCoro::Task<bool> OrvaneLibApiImpl::windowIsMaximized() { return windowQuery(ORVANE_OP_WINDOW_IS_MAXIMIZED); }
QCoro::Task<bool> OrvaneLibApiImpl::windowIsMinimized() { return windowQuery(ORVANE_OP_WINDOW_IS_MINIMIZED); }
QCoro::Task<bool> OrvaneLibApiImpl::windowIsVisible() { return windowQuery(ORVANE_OP_WINDOW_IS_VISIBLE); }
QCoro::Task<void> OrvaneLibApiImpl::windowMaximize() { return windowCall(ORVANE_OP_WINDOW_MAXIMIZE); }
QCoro::Task<void> OrvaneLibApiImpl::windowMinimize() { return windowCall(ORVANE_OP_WINDOW_MINIMIZE); }
QCoro::Task<void> OrvaneLibApiImpl::windowSetAlwaysOnTop(bool onTop) {
    return windowCall(ORVANE_OP_WINDOW_SET_ALWAYS_ON_TOP, [onTop](WireWriter& w) { w.writeBool(onTop); });
}

// The four parts go out in the fixed order x, y, width, height. All are optional doubles, so
// swapping two would still compile and send a value under the wrong part. To resize without
// moving, pass std::nullopt, std::nullopt, 800, 600.
QCoro::Task<void> OrvaneLibApiImpl::windowSetBounds(std::optional<double> x, std::optional<double> y,
                                                   std::optional<double> width, std::optional<double> height) {
    return windowCall(ORVANE_OP_WINDOW_SET_BOUNDS, [=](WireWriter& w) {
        w.writeOptional(x, writeF64);
        w.writeOptional(y, writeF64);
        w.writeOptional(width, writeF64);
        w.writeOptional(height, writeF64);
    });
}

QCoro::Task<void> OrvaneLibApiImpl::windowSetEffect(WindowEffect effect, std::optional<quint32> tint,
                                                   std::optional<WindowBrightness> brightness) {
    return windowCall(ORVANE_OP_WINDOW_SET_EFFECT, [=](WireWriter& w) {
        writeEnum(w, effect);
        w.writeOptional(tint, [](WireWriter& out, quint32 v) { out.writeU32(v); });
        w.writeOptional(brightness, [](WireWriter& out, WindowBrightness b) { writeEnum(out, b); });
    });
}

// Sends a constant false, so despite its name this call cannot switch full screen on.
QCoro::Task<void> OrvaneLibApiImpl::windowSetFullScreen() {
    return windowCall(ORVANE_OP_WINDOW_SET_FULL_SCREEN, [](WireWriter& w) { w.writeBool(false); });
}

QCoro::Task<void> OrvaneLibApiImpl::windowSetMinimumSize(double width, double height) {
    return windowCall(ORVANE_OP_WINDOW_SET_MINIMUM_SIZE, [=](WireWriter& w) {
        w.writeF64(width);
        w.writeF64(height);
    });
}

// Sends a constant true; no function here sends false, so a caller cannot undo it through this
// interface.
QCoro::Task<void> OrvaneLibApiImpl::windowSetPreventClose() {
    return windowCall(ORVANE_OP_WINDOW_SET_PREVENT_CLOSE, [](WireWriter& w) { w.writeBool(true); });
}

QCoro::Task<void> OrvaneLibApiImpl::windowSetRoundedCorners(bool rounded) {
    return windowCall(ORVANE_OP_WINDOW_SET_ROUNDED_CORNERS, [rounded](WireWriter& w) { w.writeBool(rounded); });
}

QCoro::Task<void> OrvaneLibApiImpl::windowSetSkipTaskbar(bool skip) {
    return windowCall(ORVANE_OP_WINDOW_SET_SKIP_TASKBAR, [skip](WireWriter& w) { w.writeBool(skip); });
}

QCoro::Task<void> OrvaneLibApiImpl::windowSetTitleBarStyle(TitleBarStyle style) {
    return windowCall(ORVANE_OP_WINDOW_SET_TITLE_BAR_STYLE, [style](WireWriter& w) { writeEnum(w, style); });
}

QCoro::Task<void> OrvaneLibApiImpl::windowShow() { return windowCall(ORVANE_OP_WINDOW_SHOW); }

// The only argument is the sink, the stream's channel number as text: channel 7 is written as "7".
// A message that cannot be decoded ends the stream with that error, and later signals are dropped.
// Each call opens a channel of its own.
BridgeStream<WindowSignal> OrvaneLibApiImpl::windowSignals() {
    return _calls.stream(
        ORVANE_OP_WINDOW_SIGNALS, [](WireWriter& w, const QString& sink) { w.writeText(sink); },
        [](WireReader& r) { return readEnum<WindowSignal>(r); }, raiseTextError);
}

QCoro::Task<void> OrvaneLibApiImpl::windowStartDragging() { return windowCall(ORVANE_OP_WINDOW_START_DRAGGING); }
QCoro::Task<void> OrvaneLibApiImpl::windowUnmaximize() { return windowCall(ORVANE_OP_WINDOW_UNMAXIMIZE); }

BridgeStream<quint32> OrvaneLibApiImpl::hotKeyEvents() {
    return _calls.stream(
        ORVANE_OP_HOT_KEY_EVENTS, [](WireWriter& w, const QString& sink) { w.writeText(sink); },
        [](WireReader& r) { return r.readU32(); }, raiseTextError);
}

// Goes through sync, so the calling thread waits for the reply and an error is thrown straight
// from this call. The encoder can hold specs by reference because it has finished before sync
// returns.
QList<HotKeyFailure> OrvaneLibApiImpl::setHotKeys(const QList<HotKeySpec>& specs) {
    return _calls.sync(
        ORVANE_OP_SET_HOT_KEYS,
        [&](WireWriter& w) { w.writeList(specs, [](WireWriter& out, const HotKeySpec& s) { s.encode(out); }); },
        [](WireReader& r) { return r.readList(HotKeyFailure::decode, 8); }, raiseTextError);
}

// ---------------------------------------------------------------------------------------------
// Wrappers

namespace {
// The unnamed namespace keeps this apart from the helper of the same name in system.cpp; the two
// would clash if both sources were compiled as one translation unit.
OrvaneLibApiImpl& api() { return OrvaneLib::instance().api(); }
}  // namespace

QCoro::Task<void> windowClose() { return api().windowClose(); }
QCoro::Task<void> windowEnsureInitialized() { return api().windowEnsureInitialized(); }
QCoro::Task<void> windowFocus() { return api().windowFocus(); }
QCoro::Task<WindowBounds> windowGetBounds() { return api().windowGetBounds(); }
QCoro::Task<WindowPoint> windowGetCursorPosition() { return api().windowGetCursorPosition(); }
QCoro::Task<QList<WindowDisplay>> windowGetDisplays() { return api().windowGetDisplays(); }
QCoro::Task<void> windowHide() { return api().windowHide(); }
QCoro::Task<bool> windowIsAlwaysOnTop() { return api().windowIsAlwaysOnTop(); }
QCoro::Task<bool> windowIsEffectSupported(WindowEffect effect) { return api().windowIsEffectSupported(effect); }
QCoro::Task<bool> windowIsFullScreen() { return api().windowIsFullScreen(); }
QCoro::Task<bool> windowIsMaximized() { return api().windowIsMaximized(); }
QCoro::Task<bool> windowIsMinimized() { return api().windowIsMinimized(); }
QCoro::Task<bool> windowIsVisible() { return api().windowIsVisible(); }
QCoro::Task<void> windowMaximize() { return api().windowMaximize(); }
QCoro::Task<void> windowMinimize() { return api().windowMinimize(); }
QCoro::Task<void> windowSetAlwaysOnTop(bool onTop) { return api().windowSetAlwaysOnTop(onTop); }
QCoro::Task<void> windowSetBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                                  std::optional<double> height) {
    return api().windowSetBounds(x, y, width, height);
}
// The tint is required here but optional in the member it calls, so it is always sent as present:
// 0 travels as the value 0, not as an absent tint.
QCoro::Task<void> windowSetEffect(WindowEffect effect, quint32 tint, std::optional<WindowBrightness> brightness) {
    return api().windowSetEffect(effect, tint, brightness);
}
QCoro::Task<void> windowSetFullScreen() { return api().windowSetFullScreen(); }
QCoro::Task<void> windowSetMinimumSize(double width, double height) { return api().windowSetMinimumSize(width, height); }
QCoro::Task<void> windowSetPreventClose() { return api().windowSetPreventClose(); }
QCoro::Task<void> windowSetRoundedCorners(bool rounded) { return api().windowSetRoundedCorners(rounded); }
QCoro::Task<void> windowSetSkipTaskbar(bool skip) { return api().windowSetSkipTaskbar(skip); }
QCoro::Task<void> windowSetTitleBarStyle(TitleBarStyle style) { return api().windowSetTitleBarStyle(style); }
QCoro::Task<void> windowShow() { return api().windowShow(); }
BridgeStream<WindowSignal> windowSignals() { return api().windowSignals(); }
QCoro::Task<void> windowStartDragging() { return api().windowStartDragging(); }
QCoro::Task<void> windowUnmaximize() { return api().windowUnmaximize(); }

QList<HotKeyFailure> setHotKeys(const QList<HotKeySpec>& specs) { return api().setHotKeys(specs); }
BridgeStream<quint32> hotKeyEvents() { return api().hotKeyEvents(); }

}  // namespace ov
