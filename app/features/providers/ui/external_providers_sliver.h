#pragma once

// The core's external providers as a section of a scrolling list: a header with a button that
// updates them all, then one row per provider with its size or subscription traffic and the time
// of its last update, a tap that previews it and a menu to edit, preview, upload, sync it or show
// its subscription.

#include <QList>

#include "app/models/external_provider.h"
#include "toolkit/widgets/component.h"

namespace ov {

// One sliver: the header, then the rows in the given order.
class ExternalProvidersSliver final : public tk::StatefulWidget {
 public:
  explicit ExternalProvidersSliver(QList<ExternalProvider> providers, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), providers(std::move(providers)) {}
  QList<ExternalProvider> providers;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// One provider's row, keyed by its name.
class ProviderItem final : public tk::StatefulWidget {
 public:
  explicit ProviderItem(ExternalProvider provider);
  ExternalProvider provider;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
