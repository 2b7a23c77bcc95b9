#pragma once

// What the profile screens use of the rest of the program that a test replaces: the file and
// QR-code choosers and the setup action's applies. The pages of other screens they open come
// through the screen openers (app/common/ui/openers.h).

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/picker.h"
#include "toolkit/widgets/component.h"

namespace ov {

struct ProfilesPorts {
  // A file the user picks, none when cancelled.
  std::function<QCoro::Task<std::optional<PickedFile>>()> pickFile;
  // Saves the bytes where the user chooses, proposing `fileName`; none when cancelled.
  std::function<QCoro::Task<std::optional<QUrl>>(QString fileName, QByteArray bytes)> saveFile;
  // The link of the QR code in a picture the user picks; none when no picture is picked.
  std::function<QCoro::Task<std::optional<QString>>()> pickQrCodeLink;

  // The setup action's: re-apply the current profile after the frame when its inputs changed;
  // apply it now (true unless the setup failed); whether the current inputs are applied.
  std::function<void()> autoApplyProfile;
  std::function<QCoro::Task<bool>()> applyProfile;
  std::function<QCoro::Task<bool>()> inputsApplied;
};

// The shared ports: the platform's choosers and the setup action's applies, made on first use.
ProfilesPorts& profilesPorts();
// Installs `next` (null: the default ones again); returns the previous.
std::shared_ptr<ProfilesPorts> replaceProfilesPorts(std::shared_ptr<ProfilesPorts> next);

}  // namespace ov
