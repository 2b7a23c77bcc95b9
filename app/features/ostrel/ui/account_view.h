#pragma once

// The account page: the sign-in form while signed out; the account's e-mail, its subscriptions
// with their allowance and a button to sync each one as a managed profile while signed in. It
// works only through the controller it is given, shows one action at a time, and words every
// outcome as a status line (page-wide, or under the card of the subscription it concerns).
// Work started here goes on in the controller after the page closes; the page then only skips
// its own updates.

#include <memory>

#include "toolkit/widgets/component.h"

namespace ov {

class OstrelAccountController;

inline constexpr double kOstrelAccountMaxWidth = 560;

class OstrelAccountView final : public tk::StatefulWidget {
 public:
  explicit OstrelAccountView(std::shared_ptr<OstrelAccountController> controller, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), controller(std::move(controller)) {}
  std::shared_ptr<OstrelAccountController> controller;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The page with the app's controller (`ostrelAccountProvider`).
tk::WidgetRef ostrelAccountPage();

}  // namespace ov
