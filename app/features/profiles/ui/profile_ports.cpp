#include "app/features/profiles/ui/profile_ports.h"

#include "app/features/added_rules/ui/added_rules_view.h"
#include "app/features/custom_profile/ui/custom_profile_view.h"
#include "app/features/ostrel/ui/account_view.h"
#include "app/features/scripts/ui/scripts_view.h"
#include "app/l10n/l10n.h"
#include "app/l10n/locale.h"
#include "app/manager/platform_choosers.h"
#include "app/providers/actions/setup.h"
#include "app/providers/global_state.h"

namespace ov {

namespace {

std::shared_ptr<ProfilesPorts> platformPorts() {
  auto ports = std::make_shared<ProfilesPorts>();
  ports->pickFile = []() -> QCoro::Task<std::optional<PickedFile>> { co_return co_await platformChoosers().picker.pickerFile(); };
  ports->saveFile = [](QString fileName, QByteArray bytes) -> QCoro::Task<std::optional<QUrl>> {
    co_return co_await platformChoosers().picker.saveFile(std::move(fileName), std::move(bytes));
  };
  ports->pickQrCodeLink = []() -> QCoro::Task<std::optional<QString>> {
    co_return co_await platformChoosers().qrCodePicker.pickerConfigQRCode();
  };
  ports->autoApplyProfile = [] { globalState().container().read(setupActionProvider)->autoApplyProfile(); };
  ports->applyProfile = []() -> QCoro::Task<bool> { co_return co_await globalState().container().read(setupActionProvider)->applyProfile(); };
  ports->inputsApplied = []() -> QCoro::Task<bool> {
    co_return co_await globalState().container().read(setupActionProvider)->inputsApplied();
  };
  ports->customProfilePage = [](qint64 id, bool isNew) -> tk::WidgetRef { return tk::make<CustomProfileView>(id, isNew); };
  ports->accountPage = [] { return ostrelAccountPage(); };
  ports->scriptsPage = [] { return tk::make<ScriptsView>(); };
  ports->addedRulesPage = [] { return tk::make<AddedRulesView>(); };
  return ports;
}

std::shared_ptr<ProfilesPorts>& shared() {
  static std::shared_ptr<ProfilesPorts> ports;
  return ports;
}

}  // namespace

ProfilesPorts& profilesPorts() {
  if (!shared()) shared() = platformPorts();
  return *shared();
}

std::shared_ptr<ProfilesPorts> replaceProfilesPorts(std::shared_ptr<ProfilesPorts> next) {
  auto previous = std::move(shared());
  shared() = std::move(next);
  return previous;
}

}  // namespace ov
