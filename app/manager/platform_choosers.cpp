/*
 * Builds the program's choosers and link launcher, each as a portal version with a fallback behind
 * it, and keeps one replaceable set of choosers in a function-local static.
 */
#include "app/manager/platform_choosers.h"

#include "app/common/path.h"
#include "app/common/ui/file_chooser_page.h"
#include "app/manager/desktop_portal.h"
#include "app/manager/qr_code_reader.h"

#include <QDBusConnection>

namespace ov {

// Members are initialised in the order the class declares them, so the dialogs and `imagePicker`
// must stay declared before the two pickers built from them.
PlatformChoosers::PlatformChoosers(std::shared_ptr<FileChooser> chooser)
    : chooser(chooser),
      openDialog(chooser),
      saveDialog(chooser),
      imagePicker(chooser),
      picker(saveDialog, openDialog, [] { return appPath().downloadDirPath(); }),
      qrCodePicker(imagePicker, readQrCodes, [] { return appPath().downloadDirPath(); }) {}

namespace {

std::shared_ptr<PlatformChoosers>& shared() {
  static std::shared_ptr<PlatformChoosers> instance;
  return instance;
}

}  // namespace

// The reference lasts only while the set does: once replacePlatformChoosers has swapped it out and
// its result is dropped, it dangles.
PlatformChoosers& platformChoosers() {
  auto& instance = shared();
  if (!instance)
    instance = std::make_shared<PlatformChoosers>(std::make_shared<FallbackFileChooser>(
        std::make_shared<PortalFileChooser>(QDBusConnection::sessionBus()), std::make_shared<KitFileChooser>()));
  return *instance;
}

std::shared_ptr<PlatformChoosers> replacePlatformChoosers(std::shared_ptr<PlatformChoosers> next) {
  auto previous = std::move(shared());
  shared() = std::move(next);
  return previous;
}

std::shared_ptr<UrlLauncher> desktopUrlLauncher() {
  return std::make_shared<PortalUrlLauncher>(QDBusConnection::sessionBus(), std::make_shared<XdgOpenLauncher>());
}

}  // namespace ov
