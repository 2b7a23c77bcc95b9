#pragma once

// The font family page: the app's default font, then the families installed on the system, each
// name drawn in its own family once its turn comes (FontLabel). Choosing one stores it in the
// theme settings and moves the check mark; the page stays open. The families are read when the
// page opens, away from the UI thread (the native library's worker), and not again while it stays.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "app/features/font_family/font_label_queue.h"
#include "app/manager/system_fonts.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

namespace ov {

// One choice of the page: no family is the app's default font.
struct FontChoice {
  std::optional<QString> family;
  bool operator==(const FontChoice&) const = default;
};

}  // namespace ov

// Hashed as its name; the default font as no name.
template <>
struct std::hash<ov::FontChoice> {
  size_t operator()(const ov::FontChoice& c) const noexcept { return c.family ? qHash(*c.family) : 0; }
};

namespace ov {

// Where the page reads the installed families; without one, the native library.
class FontFamiliesSource final : public tk::InheritedWidget {
 public:
  FontFamiliesSource(FontFamiliesReader read, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), read(std::move(read)) {}
  FontFamiliesReader read;
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  static FontFamiliesReader of(tk::BuildContext& context);
};

class FontFamilyView final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _FontFamilyViewState final : public tk::State<FontFamilyView> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  // The families received, in their order; none until they arrive.
  const std::optional<QList<FontChoice>>& installed() const { return _installed; }

 private:
  std::optional<QList<FontChoice>> _installed;
  tavik::ViewGuard _guard{this};
};

// `child` drawn in `family` once the family has had its turn (at most one family per frame,
// none while the route moves or the list scrolls); in the default font until then. A family
// shown once is drawn in its font from the first build for the rest of the run.
class FontLabel final : public tk::StatefulWidget {
 public:
  FontLabel(QString family, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), family(std::move(family)), child(std::move(child)) {}
  QString family;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _FontLabelState final : public tk::State<FontLabel> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  FontLabelQueue::Id id() const { return _id; }

  // The queue shared by every label of the program.
  static FontLabelQueue& queue();

 private:
  void _request();
  static void _schedule();
  static void _showNext();

  FontLabelQueue::Id _id = 0;
};

}  // namespace ov
