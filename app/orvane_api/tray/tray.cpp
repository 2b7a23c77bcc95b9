#include "app/orvane_api/tray/tray.h"

#include "app/orvane_api/orvane_lib.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ov {

// ---------------------------------------------------------------------------------------------
// The native operations

void OrvaneLibApiImpl::showTray(const TrayContent& content) {
    _calls.sync(ORVANE_OP_SHOW_TRAY, [&](WireWriter& w) { content.encode(w); }, decodeNothing, raiseTextError);
}

void OrvaneLibApiImpl::hideTray() {
    _calls.sync(ORVANE_OP_HIDE_TRAY, [](WireWriter&) {}, decodeNothing, nullptr);
}

bool OrvaneLibApiImpl::openTrayMenu() {
    return _calls.sync(ORVANE_OP_OPEN_TRAY_MENU, [](WireWriter&) {}, [](WireReader& r) { return r.readBool(); }, nullptr);
}

BridgeStream<TraySignal> OrvaneLibApiImpl::traySignals() {
    return _calls.stream(
        ORVANE_OP_TRAY_SIGNALS, [](WireWriter& w, const QString& sink) { w.writeText(sink); }, TraySignal::decode,
        raiseTextError);
}

// ---------------------------------------------------------------------------------------------
// Tray

Tray& Tray::instance() {
    static Tray tray(Environment{[] { return OrvaneLib::instance().apiShared(); }, QCoreApplication::applicationFilePath(),
                                 QStringLiteral("ui_assets")});
    return tray;
}

TrayContent Tray::contentOf(const TraySpec& spec, const EncodedTray& encoded) const {
    const QFileInfo exe(_env.executablePath);
    TrayContent c;
    c.id = exe.completeBaseName();
    c.image.path = exe.absolutePath() + QStringLiteral("/data/") + _env.assetFolder + u'/' + spec.icon.path;
    c.image.placement = spec.icon.position == TrayIconPlacement::trailing ? TrayIconPlacement::trailing : TrayIconPlacement::leading;
    c.title = spec.title;
    c.tooltip = _tooltip;
    c.items = encoded.items;
    return c;
}

QCoro::Task<void> Tray::show(TraySpec spec) {
    return _queue.run([this, spec = std::move(spec)]() -> QCoro::Task<void> {
        EncodedTray encoded = TrayCodec::encode(spec);
        if (_shown && _signature == encoded.signature) {
            _callbacks = std::move(encoded.callbacks);
            co_return;
        }
        ensureSubscribed();
        try {
            _env.api()->showTray(contentOf(spec, encoded));
        } catch (const NativeError& e) {
            _signature.reset();
            throw TrayException(e.message());
        } catch (...) {
            _signature.reset();
            throw;
        }
        _callbacks = std::move(encoded.callbacks);
        _signature = std::move(encoded.signature);
        _shown = true;
    });
}

QCoro::Task<void> Tray::hide() {
    return _queue.run([this]() -> QCoro::Task<void> {
        _callbacks.clear();
        _signature.reset();
        _tooltip.clear();
        if (_shown) {
            _shown = false;
            _env.api()->hideTray();
        }
        co_return;
    });
}

QCoro::Task<void> Tray::openMenu() {
    return _queue.run([this]() -> QCoro::Task<void> {
        if (_shown) (void)_env.api()->openTrayMenu();
        co_return;
    });
}

int Tray::listen(Listener listener) {
    ensureSubscribed();
    const int id = _nextListener++;
    _listeners.emplace(id, std::move(listener));
    return id;
}

void Tray::unlisten(int id) { _listeners.erase(id); }

void Tray::ensureSubscribed() {
    if (_subscription) return;
    _subscription = _env.api()->traySignals().listen([this](const TraySignal& s) { onSignal(s); });
}

void Tray::emit(TrayEvent event) {
    // Over a copy: a listener may add or remove listeners.
    const auto listeners = _listeners;
    for (const auto& [id, listener] : listeners) listener(event);
}

void Tray::onSignal(const TraySignal& signal) {
    switch (signal.kind) {
    case TraySignalKind::iconActivated:
        return emit(TrayEvent::iconActivated);
    case TraySignalKind::menuRequested:
        return emit(TrayEvent::menuRequested);
    case TraySignalKind::itemSelected: {
        const auto it = _callbacks.constFind(signal.itemId);
        if (it == _callbacks.constEnd() || std::holds_alternative<TrayMenuSeparator>(*it)) return;
        // A copy: the callback may show a new tray and replace the map.
        const TrayMenuItem item = *it;
        if (const auto* c = std::get_if<TrayMenuCheckbox>(&item)) {
            if (c->onChanged) c->onChanged();
        } else if (const auto* a = std::get_if<TrayMenuAction>(&item)) {
            if (a->onTap) a->onTap();
        }
        return emit(TrayEvent::menuItemSelected);
    }
    }
}

}  // namespace ov
