#pragma once

// The status-area icon: a QSystemTrayIcon with a QMenu built from the TrayContent the app
// sends. Qt picks the desktop's protocol (a StatusNotifierItem over D-Bus where a watcher
// runs, the X11 system-tray selection otherwise). Where no status-area host runs, or the
// program has no widget application, showTray answers with an error text and nothing is
// created. GUI thread only.

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/native/gui/sink_set.h"
#include "platform/native/wire.h"

class QMenu;
class QSystemTrayIcon;

namespace ovplat::native::gui {

enum class TraySignalKind : uint32_t { iconActivated = 0, menuRequested = 1, itemSelected = 2 };

class TrayControl final : public QObject {
public:
  static TrayControl& instance();

  // showTray; the error text when the icon cannot be shown, empty on success.
  std::string show(WireIn& content);
  void hide();
  bool openMenu();
  void addSink(int64_t channel) { _sinks.add(channel); }
  bool isShown() const;

  // Why the status area is unavailable now; empty when an icon can be shown.
  static std::string unavailableReason();

private:
  TrayControl();
  void emitSignal(TraySignalKind kind, uint32_t itemId = 0);

  SinkSet _sinks;
  QSystemTrayIcon* _icon = nullptr;
  std::unique_ptr<QMenu> _menu;
};

}  // namespace ovplat::native::gui
