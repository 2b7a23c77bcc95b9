#pragma once

// The update flow's questions and notices in the kit's dialogs and banners.

#include "app/providers/actions/common.h"

namespace ov {

class DialogsUpdatePrompts final : public UpdatePrompts {
 public:
  QCoro::Task<std::optional<bool>> announce(QString tag, std::optional<QString> body, bool hasAsset, bool isUser) override;
  QCoro::Task<std::optional<bool>> showFailure(QString text) override;
  void showBanner(QString text, Banner level, std::function<void()> onTap = {}) override;
  void showAlert(QString text, QString title) override;
};

}  // namespace ov
