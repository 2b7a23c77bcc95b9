/*
 * Connects the profile screens to the platform choosers and the setup action through one
 * replaceable set of functions.
 */
#include "app/features/profiles/ui/profile_ports.h"

#include "app/common/ui/state_scope.h"
#include "app/l10n/l10n.h"
#include "app/l10n/locale.h"
#include "app/manager/platform_choosers.h"
#include "app/providers/actions/setup.h"
#include "app/providers/global_state.h"

namespace ov {

namespace {

// Each function looks up its chooser or action when called, not here, so making the ports touches
// neither.
std::shared_ptr<ProfilesPorts> platformPorts() {
  auto ports = std::make_shared<ProfilesPorts>();
  ports->pickFile = []() -> QCoro::Task<std::optional<PickedFile>> { co_return co_await platformChoosers().picker.pickerFile(); };
  ports->saveFile = [](QString fileName, QByteArray bytes) -> QCoro::Task<std::optional<QUrl>> {
    co_return co_await platformChoosers().picker.saveFile(std::move(fileName), std::move(bytes));
  };
  ports->pickQrCodeLink = []() -> QCoro::Task<std::optional<QString>> {
    co_return co_await platformChoosers().qrCodePicker.pickerConfigQRCode();
  };
  ports->autoApplyProfile = [] { StateScope::rootContainer().read(setupActionProvider)->autoApplyProfile(); };
  ports->applyProfile = []() -> QCoro::Task<bool> { co_return co_await StateScope::rootContainer().read(setupActionProvider)->applyProfile(); };
  ports->inputsApplied = []() -> QCoro::Task<bool> {
    co_return co_await StateScope::rootContainer().read(setupActionProvider)->inputsApplied();
  };
  return ports;
}

// Holds the one shared pointer; null means that the defaults are still to be made.
std::shared_ptr<ProfilesPorts>& shared() {
  static std::shared_ptr<ProfilesPorts> ports;
  return ports;
}

}  // namespace

ProfilesPorts& profilesPorts() {
  // Also runs after a null replacement, which is how the defaults come back.
  if (!shared()) shared() = platformPorts();
  return *shared();
}

// The previous ports live on only through the returned pointer, so a reference taken earlier from
// profilesPorts must not outlast it. The result is null if no ports had been made yet.
std::shared_ptr<ProfilesPorts> replaceProfilesPorts(std::shared_ptr<ProfilesPorts> next) {
  auto previous = std::move(shared());
  shared() = std::move(next);
  return previous;
}

}  // namespace ov
