#pragma once

// The pictures in the upper part of the live status cards: the app and the core linked or cut
// apart, the download dial, and the badges of a ready update and of modules waiting for consent.

#include <QColor>
#include <QStringList>

#include <functional>

#include "app/enum/core_event.h"
#include "app/models/update_download.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The app node, the link and the core node, centred.
class _CoreHero final : public tk::StatelessWidget {
 public:
  explicit _CoreHero(CoreStatus status) : status(status) {}
  CoreStatus status;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A 132 × 132 dial of 60 ticks with the progress and the version tag in its middle.
class _DownloadHero final : public tk::StatelessWidget {
 public:
  explicit _DownloadHero(UpdateDownloading download) : download(std::move(download)) {}
  UpdateDownloading download;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The running build's version, a chevron and the new one under a check badge; a cross in the
// top end corner discards the update.
class _ReadyHero final : public tk::StatelessWidget {
 public:
  _ReadyHero(QString tag, std::function<void()> onDiscard) : tag(std::move(tag)), onDiscard(std::move(onDiscard)) {}
  QString tag;
  std::function<void()> onDiscard;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The first two module names and "+n" for the rest under a puzzle badge.
class _ConsentHero final : public tk::StatelessWidget {
 public:
  explicit _ConsentHero(QStringList modules) : modules(std::move(modules)) {}
  QStringList modules;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// 60 ticks from twelve o'clock clockwise, every fifth longer; the first round(value × 60) lit.
class _TicksPainter final : public tk::CustomPainter {
 public:
  _TicksPainter(double value, QColor color, QColor dim) : value(value), color(color), dim(dim) {}
  double value;
  QColor color;
  QColor dim;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
};

// Dashes 2 px long every 8 px from 2 px on, along the middle line.
class _DashPainter final : public tk::CustomPainter {
 public:
  explicit _DashPainter(QColor color) : color(color) {}
  QColor color;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
};

// The "+n" of the chips beyond the first two names; none for two names or fewer.
std::optional<QString> consentMoreChip(const QStringList& modules);

}  // namespace ov
