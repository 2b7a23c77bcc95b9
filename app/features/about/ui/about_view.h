#pragma once

// The about page: the program's mark, name, installed version and licence, the update check,
// how updates are looked for (automatic checks, channel), and links to the program's source and
// the upstream projects. Five quick taps on the mark turn the developer mode on.

#include <QString>

#include <functional>

#include "app/common/clock.h"
#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ProviderContainer;

// The repositories the "More" rows link to (shown without their scheme).
inline constexpr const char* kUpstreamClientRepository = "https://git.harbex.dev/harbex/harbex";
inline constexpr const char* kCoreRepository = "https://git.harbex.dev/harbex/core";
inline constexpr const char* kCoreSourceBranch = "https://git.harbex.dev/harbex/core/src/branch/ostrel";

class AboutView final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;

  // The manual check: nothing while one runs; else the newer release (or none) goes to the
  // update flow as a user check. Failures are shown by the loading run.
  static void _checkUpdate(ProviderContainer& container);
  // A link row: badge, title, subtitle cut to one line, a mark for an outside link; a tap asks
  // before the address opens.
  static tk::WidgetRef _buildLinkItem(const Glyph& glyph, const QString& subtitle, const QString& title,
                                      const QString& address);
};

// Runs `action` on the fifth tap of a run of taps each less than a second after the last.
class _DeveloperModeDetector final : public tk::StatefulWidget {
 public:
  static constexpr std::chrono::milliseconds kTapGap{1000};
  static constexpr int kTaps = 5;
  _DeveloperModeDetector(tk::WidgetRef child, std::function<void()> action)
      : child(std::move(child)), action(std::move(action)) {}
  tk::WidgetRef child;
  std::function<void()> action;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A 40 by 40 badge on the raised surface with the glyph (20) in its middle.
class _GlyphBadge final : public tk::StatelessWidget {
 public:
  explicit _GlyphBadge(Glyph glyph) : glyph(std::move(glyph)) {}
  Glyph glyph;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // A two-line list row's height at the present text scale: the setting rows' minimum, so they
  // line up with the link rows.
  static double rowHeightOf(tk::BuildContext& context);
};

// The text in the emphasised caption style in a capsule of the given colours.
class _Pill final : public tk::StatelessWidget {
 public:
  _Pill(QString text, QColor background, QColor foreground)
      : text(std::move(text)), background(background), foreground(foreground) {}
  QString text;
  QColor background, foreground;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The centred hero: mark, name, version and licence, intro, the check button.
class _AboutHero final : public tk::StatelessWidget {
 public:
  _AboutHero(bool checking, std::function<void()> onCheck, std::function<void()> onDeveloperMode)
      : checking(checking), onCheck(std::move(onCheck)), onDeveloperMode(std::move(onDeveloperMode)) {}
  bool checking;
  std::function<void()> onCheck;
  std::function<void()> onDeveloperMode;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
