#pragma once
// Picture tests ask the layout, not the pixels, whether a text is cut: a paragraph whose lines
// are wider or taller than the box it was given, that stopped at its line limit (an ellipsis or a
// cut line), or whose box reaches out of a row, column or clip it is laid out in (an overflowing
// flex draws it over its neighbours, a clip cuts it) shows less than its text. The walk up stops
// at a proxy box smaller than its child (one that lets it hang out on purpose, over what follows)
// and at the first ancestor that is no box (a scrolled list's sliver: its rows lie outside its
// viewport by design). `expectNoClippedText` names each such text.

#include <QStringList>

#include <algorithm>
#include <gtest/gtest.h>

#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/rich_paragraph.h"
#include "toolkit/rendering/view.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::test {

// Half a pixel: layout rounds a glyph run's width, not what a reader sees.
inline constexpr double kClipSlack = 0.5;

inline void collectClippedTexts(tk::RenderObject& object, QStringList& out) {
  if (auto* paragraph = dynamic_cast<tk::RenderRichParagraph*>(&object); paragraph && paragraph->hasSize()) {
    const tk::RichTextPainter& laid = paragraph->textPainter();
    const QSizeF box = paragraph->size();
    QStringList why;
    if (paragraph->didExceedMaxLines()) why << QStringLiteral("past its line limit");
    // The lines as laid out, not the painter's size, which the constraints clamp.
    double left = 0, right = 0, bottom = 0;
    for (const tk::LineMetrics& line : laid.lineMetrics()) {
      left = std::min(left, line.left);
      right = std::max(right, line.left + line.width);
      bottom = std::max(bottom, line.top + line.height);
    }
    if (right - left > box.width() + kClipSlack || left < -kClipSlack)
      why << QStringLiteral("%1 px wide in %2").arg(right - left, 0, 'f', 1).arg(box.width(), 0, 'f', 1);
    if (bottom > box.height() + kClipSlack)
      why << QStringLiteral("%1 px high in %2").arg(bottom, 0, 'f', 1).arg(box.height(), 0, 'f', 1);
    const QRectF own(QPointF(), box);
    const tk::RenderBox* below = paragraph;
    for (auto* up = dynamic_cast<tk::RenderBox*>(paragraph->parent()); up && up->hasSize();
         below = up, up = dynamic_cast<tk::RenderBox*>(up->parent())) {
      // A proxy smaller than its child lets it hang out on purpose, over what follows.
      const bool hangs = dynamic_cast<tk::RenderProxyBox*>(up) && !dynamic_cast<tk::RenderClip*>(up) &&
                         (below->size().height() > up->size().height() + kClipSlack ||
                          below->size().width() > up->size().width() + kClipSlack);
      if (hangs) break;
      if (!dynamic_cast<tk::RenderFlex*>(up) && !dynamic_cast<tk::RenderClip*>(up)) continue;
      const QRectF inUp = paragraph->getTransformTo(up).mapRect(own);
      if (!QRectF(QPointF(), up->size()).adjusted(-kClipSlack, -kClipSlack, kClipSlack, kClipSlack).contains(inUp)) {
        why << QStringLiteral("reaches out of its %1").arg(up->debugName());
        break;
      }
    }
    if (!why.isEmpty()) out << QStringLiteral("\"%1\" (%2)").arg(paragraph->plainText(), why.join(QStringLiteral(", ")));
  }
  object.visitChildren([&](tk::RenderObject& child) { collectClippedTexts(child, out); });
}

// The texts under `root` that do not fit their boxes, each with the reason.
inline QStringList clippedTexts(tk::RenderObject& root) {
  QStringList out;
  collectClippedTexts(root, out);
  return out;
}

inline void expectNoClippedText(tk::ViewTester& tester, const std::string& picture) {
  const QStringList clipped = clippedTexts(tester.view().renderView());
  EXPECT_TRUE(clipped.isEmpty()) << picture << ": clipped text " << clipped.join(QStringLiteral("; ")).toStdString();
}

}  // namespace ov::test
