#pragma once

// The icon of the program that opened a connection, for the connection record's app well: the
// app's icon source resolves it once per program (shared between the rows that ask at once);
// a blank square of the size while it resolves, and nothing for a program without an icon of
// its own, so the caller's builder draws its fallback.

#include "app/manager/app_icons.h"
#include "toolkit/widgets/component.h"

#include <QString>

#include <functional>

namespace ov {

// The image, `size` by `size`, centred and scaled down to fit.
tk::WidgetRef packageIconImage(const AppIcon& source, double size);

class OwnPackageIcon final : public tk::StatefulWidget {
 public:
  // Gets the icon view, or null when there is none to show.
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, tk::WidgetRef icon)>;

  // `iconKey`: the program's path, else its package name (`appIconIdOf`).
  OwnPackageIcon(QString iconKey, double size, Builder builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), iconKey(std::move(iconKey)), size(size), builder(std::move(builder)) {}
  QString iconKey;
  double size;
  Builder builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
