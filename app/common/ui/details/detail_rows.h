#pragma once

// The building blocks of detail sheets and small shared controls: a label-and-value row that
// can copy its value, a header, a sheet frame, a "More" menu button, a tip button, an add or
// remove button, a selectable text card and a relative update time.

#include "app/common/clock.h"
#include "app/common/datetime.h"
#include "app/models/glyph.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <optional>

namespace ov {

class DetailRow final : public tk::StatelessWidget {
 public:
  DetailRow(QString label, tk::WidgetRef value, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), label(std::move(label)), value(std::move(value)) {}
  // The value under the label in up to 3 lines.
  static std::shared_ptr<DetailRow> stacked(QString label, QString value, bool copyable = false,
                                            std::optional<Glyph> leading = std::nullopt);
  // The value at the row's end.
  static std::shared_ptr<DetailRow> text(QString label, QString value, bool copyable = false);
  QString label;
  tk::WidgetRef value;
  std::optional<QString> copyText;  // copyable rows copy this on tap
  std::optional<Glyph> leading;
  bool isStacked = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class DetailHeader final : public tk::StatelessWidget {
 public:
  DetailHeader(std::function<tk::WidgetRef(double)> leading, QString title, tk::WidgetRef subtitle)
      : leading(std::move(leading)), title(std::move(title)), subtitle(std::move(subtitle)) {}
  std::function<tk::WidgetRef(double)> leading;  // given the icon size: 40 on mobile, else 48
  QString title;
  tk::WidgetRef subtitle;
  std::vector<tk::WidgetRef> actions;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class DetailSheet final : public tk::StatelessWidget {
 public:
  DetailSheet(QString title, tk::WidgetRef body) : title(std::move(title)), body(std::move(body)) {}
  QString title;
  tk::WidgetRef action;
  tk::WidgetRef body;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class DetailMenuButton final : public tk::StatelessWidget {
 public:
  explicit DetailMenuButton(std::function<std::vector<tavik::PopupMenuItem>()> items) : items(std::move(items)) {}
  std::function<std::vector<tavik::PopupMenuItem>()> items;  // asked each time the menu opens
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class InfoMessageButton final : public tk::StatelessWidget {
 public:
  explicit InfoMessageButton(QString message) : message(std::move(message)) {}
  QString message;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class EntryButton final : public tk::StatelessWidget {
 public:
  EntryButton(std::function<void()> onPressed, bool add) : onPressed(std::move(onPressed)), add(add) {}
  std::function<void()> onPressed;
  bool add;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class SettingTextCard final : public tk::StatelessWidget {
 public:
  SettingTextCard(QString text, bool selected, std::function<void()> onPressed)
      : text(std::move(text)), selected(selected), onPressed(std::move(onPressed)) {}
  QString text;
  bool selected;
  std::function<void()> onPressed;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// "5 minutes ago", refreshed every 60 seconds while its page is shown and the app is in the
// foreground (a TickBuilder); empty without a time.
class LastUpdateTimeText final : public tk::StatelessWidget {
 public:
  LastUpdateTimeText(std::optional<DateTime> time, tk::TextStyle style, bool compact = false)
      : time(time), style(std::move(style)), compact(compact) {}
  std::optional<DateTime> time;
  tk::TextStyle style;
  bool compact;
  Clock* clock = nullptr;  // none: the app clock
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static constexpr std::chrono::milliseconds kInterval{60000};
};

const Glyph& infoGlyph();
const Glyph& addCircleGlyph();
const Glyph& removeCircleGlyph();

}  // namespace ov
