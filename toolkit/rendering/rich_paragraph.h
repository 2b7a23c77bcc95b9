/*
 * Joins a render box to the selection interface, with a single text painter answering for both.
 * Text, measurements, offsets and highlight boxes come from that painter, so they refer to the
 * same plain text. A registrar reaches the paragraph through the selectable methods, and the range
 * it sets ends up in the same field as one set directly.
 */
#pragma once
#include "toolkit/painting/rich_text_painter.h"
#include "toolkit/rendering/box.h"
#include "toolkit/rendering/selection.h"

#include <memory>

namespace tk {

// A paragraph of styled spans. It can show a selected range (painted behind the glyphs); under
// a selection area it registers as a selectable while attached, so a selection can run across
// several paragraphs.
class RenderRichParagraph : public RenderBox, public Selectable {
 public:
  RenderRichParagraph();
  ~RenderRichParagraph() override;
  void setRegistrar(std::weak_ptr<SelectionRegistrar> registrar);
  void attach(PipelineOwner* owner) override;
  void detach() override;
  void setText(const TextSpan& span);
  void setBaseStyle(const TextStyle& s);
  void setTextAlign(TextAlign a);
  void setTextDirection(TextDirection d);
  void setMaxLines(std::optional<int> n);
  void setOverflow(TextOverflow o);
  void setSoftWrap(bool w);
  void setTextScale(double s);
  void setEmojiFont(const QString& family);
  // [start, end) in the plain text; an empty range shows nothing.
  void setSelection(int start, int end);
  std::pair<int, int> selection() const { return _selection; }
  void setSelectionColor(QColor c);

  const QString& plainText() const { return _painter.plainText(); }
  bool didExceedMaxLines() const { return _painter.didExceedMaxLines(); }
  const RichTextPainter& textPainter() const { return _painter; }
  TextPosition positionForPoint(QPointF local) const { return _painter.positionForOffset(local); }
  std::vector<QRectF> boxesForRange(int start, int end) const { return _painter.boxesForRange(start, end); }

  void paint(PaintingContext& context, QPointF offset) override;
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override { c.label = plainText(); }
  QString debugName() const override { return QStringLiteral("RenderRichParagraph"); }

  // Selectable
  QRectF selectableGlobalBounds() const override;
  // Counts UTF-16 units, not visible characters: an emoji outside the basic plane counts as two.
  int selectableLength() const override { return int(plainText().size()); }
  int selectableOffsetAt(QPointF global) const override;
  std::pair<int, int> selectableWordAt(int offset) const override { return _painter.wordBoundary(offset); }
  // The end is exclusive, so (3, 7) yields the four units at 3 to 6.
  QString selectableText(int start, int end) const override { return plainText().mid(start, end - start); }
  void setSelectedRange(int start, int end) override { setSelection(start, end); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double) override { return _painter.minIntrinsicWidth(); }
  double computeMaxIntrinsicWidth(double) override { return _painter.maxIntrinsicWidth(); }
  double computeMinIntrinsicHeight(double w) override;
  // At a fixed width the text wraps to one height, so minimum and maximum are the same.
  double computeMaxIntrinsicHeight(double w) override { return computeMinIntrinsicHeight(w); }
  std::optional<double> computeDistanceToActualBaseline() override { return _painter.firstBaseline(); }
  // The whole box takes hits, including blank space beside short lines.
  bool hitTestSelf(QPointF) override { return true; }

  // Holds the text and its current layout. Setters that change it must be followed by a new layout
  // before painting.
  RichTextPainter _painter;

 private:
  TextOverflow _overflow = TextOverflow::clip;
  // Set by performLayout() and read by paint(), so whatever affects it has to trigger layout.
  bool _needsClip = false;
  // Kept with first no greater than second; equal ends mean no highlight.
  std::pair<int, int> _selection{0, 0};
  // Weak, so a paragraph never keeps its registrar alive; each use must lock it and allow for
  // null.
  std::weak_ptr<SelectionRegistrar> _registrar;
  // True between add and remove, which prevents a second add on attach and a remove without an
  // entry.
  bool _registered = false;
  QColor _selectionColor{51, 153, 255, 90};
};

}  // namespace tk
