/*
 * Decodes a tray description from the wire, builds a new QMenu from it and puts both on one status
 * icon, which is created by the first successful show and reused afterwards. Clicks on the icon
 * and on menu entries travel back to the sinks as small signal messages. Decoding and checks come
 * before the first change, so a refused request leaves an icon and menu already shown as they
 * were.
 */
#include "platform/native/gui/tray_control.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>

namespace ovplat::native::gui {

namespace {

struct Item {
  uint32_t id = 0;
  uint32_t kind = 0;  // 0 action, 1 checkbox, 2 separator
  std::string label;
  std::optional<std::string> shortcut;
  bool enabled = true;
  bool checked = false;
  std::vector<Item> children;
};

Item readItem(WireIn& in, int depth) {
  // The message itself drives the recursion, so its depth is bounded: top-level items have depth
  // 0, items at depth 8 are still read, and a child of one of those throws.
  if (depth > 8) throw WireError("tray menu nested too deeply");
  Item item;
  item.id = in.u32();
  item.kind = in.u32();
  if (item.kind > 2) throw WireError("unknown tray item kind " + std::to_string(item.kind));
  item.label = in.text();
  item.shortcut = in.optional([&] { return in.text(); });
  item.enabled = in.boolean();
  item.checked = in.boolean();
  const uint32_t n = in.count(19);  // 19: the smallest item's bytes
  for (uint32_t i = 0; i < n; ++i) item.children.push_back(readItem(in, depth + 1));
  return item;
}

QString qtext(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

TrayControl& TrayControl::instance() {
  static TrayControl* control = new TrayControl;  // lives as long as the application
  return *control;
}

TrayControl::TrayControl() {
  // Without this the object would belong to whichever thread asked for the instance first.
  if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

std::string TrayControl::unavailableReason() {
  // The cast also gives null when there is no application object at all, so that case gets the
  // same answer.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return "the status area is not available: the program runs no widget application";
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return "the status area is not available: no tray host is running on this desktop";
  return {};
}

bool TrayControl::isShown() const { return _icon && _icon->isVisible(); }

void TrayControl::emitSignal(TraySignalKind kind, uint32_t itemId) {
  WireOut w;
  w.u32(uint32_t(kind)).u32(itemId);
  _sinks.post(successReply(std::move(w)));
}

std::string TrayControl::show(WireIn& in) {
  // TrayContent: id, image, title, tooltip, items.
  (void)in.text();  // the icon's identity: one icon per process here
  // Fields are read in wire order, and those with no use here are still read so that the next read
  // starts at the right byte.
  const std::string path = in.text();
  const uint32_t images = in.count(4);
  for (uint32_t i = 0; i < images; ++i) (void)in.bytes();
  (void)in.boolean();  // flag
  (void)in.u32();      // size
  (void)in.u32();      // placement: the desktop places status icons itself
  const std::string title = in.text();
  const std::string tooltip = in.text();
  std::vector<Item> items;
  const uint32_t n = in.count(19);
  for (uint32_t i = 0; i < n; ++i) items.push_back(readItem(in, 0));

  if (std::string reason = unavailableReason(); !reason.empty()) return reason;
  // QIcon takes any name and draws nothing for a missing file: check that it reads.
  if (!QImageReader(qtext(path)).canRead()) return "the tray icon \"" + path + "\" cannot be read";
  const QIcon icon(qtext(path));

  auto menu = std::make_unique<QMenu>();
  // A std::function because the lambda has to call itself for submenus.
  std::function<void(QMenu*, const std::vector<Item>&)> build = [&](QMenu* into, const std::vector<Item>& list) {
    for (const Item& item : list) {
      if (item.kind == 2) {
        into->addSeparator();
        continue;
      }
      QString text = qtext(item.label);
      // The text after a tab is the menu's shortcut column.
      if (item.shortcut && !item.shortcut->empty()) text += u'\t' + qtext(*item.shortcut);
      // An item with children becomes a submenu and sends no itemSelected of its own.
      if (!item.children.empty()) {
        QMenu* sub = into->addMenu(text);
        build(sub, item.children);
        continue;
      }
      QAction* action = into->addAction(text);
      action->setEnabled(item.enabled);
      if (item.kind == 1) {
        action->setCheckable(true);
        action->setChecked(item.checked);
      }
      // The id is copied because item refers into a local list that is gone when the action fires.
      const uint32_t id = item.id;
      connect(action, &QAction::triggered, this, [this, id] { emitSignal(TraySignalKind::itemSelected, id); });
    }
  };
  build(menu.get(), items);

  // Connected only on creation; connecting at each show would report one click several times.
  if (!_icon) {
    _icon = new QSystemTrayIcon(this);
    connect(_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      emitSignal(reason == QSystemTrayIcon::Context ? TraySignalKind::menuRequested : TraySignalKind::iconActivated);
    });
  }
  _icon->setIcon(icon);
  _icon->setToolTip(qtext(tooltip.empty() ? title : tooltip));
  // The icon does not take ownership of the menu, so _menu has to keep it alive while it is set.
  _icon->setContextMenu(menu.get());
  _menu = std::move(menu);  // the old menu goes after the icon no longer shows it
  _icon->show();
  return {};
}

// The icon object stays for the next show; the menu is detached before it is destroyed.
void TrayControl::hide() {
  if (!_icon) return;
  _icon->hide();
  _icon->setContextMenu(nullptr);
  _menu.reset();
}

bool TrayControl::openMenu() {
  if (!isShown() || !_menu) return false;
  // popup returns at once; the choice arrives later as an itemSelected signal.
  _menu->popup(QCursor::pos());
  return true;
}

}  // namespace ovplat::native::gui
