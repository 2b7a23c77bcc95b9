#pragma once

// The one place a profile is added: from the account, a QR code picture, a local file, a link,
// or as a new custom profile. The caller builds the button that opens it.

#include <functional>

#include <QCoro/QCoroTask>
#include <vector>

#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/component.h"

namespace ov {

class AddProfileMenu final : public tk::StatelessWidget {
 public:
  using AnchorBuilder = std::function<tk::WidgetRef(std::function<void()> open)>;
  explicit AddProfileMenu(AnchorBuilder anchorBuilder, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), anchorBuilder(std::move(anchorBuilder)) {}
  AnchorBuilder anchorBuilder;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static std::vector<tavik::PopupMenuItem> items();
};

// The entries' work, for the menu and the tests.
QCoro::Task<void> addProfileFromPickedFile();
QCoro::Task<void> addProfileFromQrCode();
// Asks for links (web addresses or proxy share links; one with its name and age key, or many at
// once, those already stored skipped) and adds them through the profiles action; the form stays
// open with what was typed until every link is stored. Ends when the form closes.
QCoro::Task<void> addProfilesFromLinkForm();

}  // namespace ov
