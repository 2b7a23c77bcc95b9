#pragma once

// The running program's file choosers, image picker, QR-code picker and link launcher: the
// desktop portal on the session bus where one answers, else the kit's chooser page and
// `xdg-open`. One set, made on first use; tests build their own from fakes.

#include "app/common/file_chooser.h"
#include "app/common/picker.h"
#include "app/common/url_launcher.h"

#include <memory>

namespace ov {

class PlatformChoosers final {
 public:
  explicit PlatformChoosers(std::shared_ptr<FileChooser> chooser);
  PlatformChoosers(const PlatformChoosers&) = delete;
  PlatformChoosers& operator=(const PlatformChoosers&) = delete;

  std::shared_ptr<FileChooser> chooser;
  ChooserOpenFileDialog openDialog;
  ChooserSaveFileDialog saveDialog;
  ChooserImagePicker imagePicker;
  Picker picker;
  QrCodePicker qrCodePicker;
};

// The shared set: the portal's chooser, falling back to the kit's page on the root navigator.
// Every place the program picks or saves a file or an image goes through it.
PlatformChoosers& platformChoosers();
// Puts `next` in place of the shared set (tests: a set over a fake chooser; none: the desktop's
// again on next use); gives back the set it replaced.
std::shared_ptr<PlatformChoosers> replacePlatformChoosers(std::shared_ptr<PlatformChoosers> next);
// The portal's OpenURI on the session bus, falling back to `xdg-open`.
std::shared_ptr<UrlLauncher> desktopUrlLauncher();

}  // namespace ov
