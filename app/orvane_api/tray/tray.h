#pragma once

// The one object through which the app shows its notification-area icon and menu. show,
// hide and openMenu run one at a time in call order. An unchanged tray (same signature) is not
// sent again while shown; only its callbacks are replaced. The library's tray signals become
// TrayEvents for the listeners and run the chosen item's callback.

#include "app/orvane_api/bridge_stream.h"
#include "app/orvane_api/tray/serial_queue.h"
#include "app/orvane_api/tray/tray_codec.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ov {

class OrvaneLibApiImpl;

enum class TrayEvent { iconActivated, menuRequested, menuItemSelected };

class TrayException final : public std::runtime_error {
public:
    explicit TrayException(const QString& message)
        : std::runtime_error(("TrayException: " + message).toStdString()), _message(message) {}
    const QString& message() const noexcept { return _message; }
    QString toString() const { return QStringLiteral("TrayException: ") + _message; }

private:
    QString _message;
};

class Tray final {
public:
    struct Environment {
        std::function<std::shared_ptr<OrvaneLibApiImpl>()> api;
        QString executablePath;  // the running executable
        QString assetFolder;     // the UI engine's asset folder below "data" ("ui_assets" in the program)
    };

    // The process-wide facade over OrvaneLib's operations.
    static Tray& instance();
    explicit Tray(Environment environment) : _env(std::move(environment)) {}

    QCoro::Task<void> show(TraySpec spec);
    QCoro::Task<void> hide();
    QCoro::Task<void> openMenu();

    // A broadcast of the events: listeners get what happens after they listen. The native
    // signals are subscribed on the first listener and stay subscribed.
    using Listener = std::function<void(TrayEvent)>;
    int listen(Listener listener);
    void unlisten(int id);

    bool isShown() const { return _shown; }

    // One native signal; the stream's subscription calls it.
    void onSignal(const TraySignal& signal);

private:
    void ensureSubscribed();
    void emit(TrayEvent event);
    TrayContent contentOf(const TraySpec& spec, const EncodedTray& encoded) const;

    Environment _env;
    SerialQueue _queue;
    QHash<quint32, TrayMenuItem> _callbacks;
    std::optional<QString> _signature;
    QString _tooltip;
    bool _shown = false;
    std::optional<BridgeStream<TraySignal>::Subscription> _subscription;
    std::map<int, Listener> _listeners;
    int _nextListener = 0;
};

}  // namespace ov
