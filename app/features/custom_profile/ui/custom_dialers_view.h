#pragma once

// The dialers of one custom profile: a row per custom proxy some group of the profile lists, with
// its stored dialer and dialer issues; a tap offers the proxies and groups that close no loop.

#include "toolkit/widgets/component.h"

namespace ov {

class CustomProxyDialersView final : public tk::StatefulWidget {
 public:
  explicit CustomProxyDialersView(qint64 profileId, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
