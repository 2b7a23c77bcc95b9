#pragma once

// A target's icon (a proxy group, an icon set) from its one icon text: an inline Base64 data
// URL drawn from its bytes (raster decoded at most 48 x 48, or SVG), the fallback (a monogram of
// the name) when there is no usable picture, a neutral placeholder when there is neither.
// A remote address is read through the remote icon files (an empty square while it loads).

#include "toolkit/widgets/component.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace ov {

// The decoded bytes of an inline icon text (one containing "base64,"), decoded once per text
// and kept in the inline icon cache; an empty array for a payload that does not decode; none
// for a text that is not inline.
std::optional<QByteArray> inlineIconBytes(const QString& text);

// Reads ahead the remote icons of `texts` (the distinct non-empty ones that are not inline and
// not yet in memory) into the remote icon cache, so that views show them in their first frame.
void precacheTargetIcons(const QList<QString>& texts);

class CommonTargetIcon final : public tk::StatelessWidget {
 public:
  explicit CommonTargetIcon(QString icon, tk::WidgetRef fallback = nullptr, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), icon(std::move(icon)), fallback(std::move(fallback)) {}
  QString icon;
  tk::WidgetRef fallback;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A remote icon: the last bytes read for the address at once, then the file's; the fallback once
// the read ends without bytes.
class ImageCacheWidget final : public tk::StatefulWidget {
 public:
  ImageCacheWidget(QString address, tk::WidgetRef fallback, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), address(std::move(address)), fallback(std::move(fallback)) {}
  QString address;
  tk::WidgetRef fallback;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The first letter or number of a name in a square of the icon size; the placeholder for a
// name without a mark.
class GroupMonogram final : public tk::StatelessWidget {
 public:
  explicit GroupMonogram(QString name, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), name(std::move(name)) {}
  QString name;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A neutral picture glyph in a square of the icon size.
class ImagePlaceholder final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
