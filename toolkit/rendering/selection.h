#pragma once
#include <QPointF>
#include <QRectF>
#include <QString>
#include <utility>

namespace tk {

// Content a selection area can select in, such as a paragraph. Offsets are UTF-16 code
// units of its own text; points are in window coordinates.
class Selectable {
 public:
  virtual ~Selectable() = default;
  virtual QRectF selectableGlobalBounds() const = 0;
  virtual int selectableLength() const = 0;
  // The text offset nearest to a point (clamped to the content).
  virtual int selectableOffsetAt(QPointF global) const = 0;
  virtual std::pair<int, int> selectableWordAt(int offset) const = 0;
  virtual QString selectableText(int start, int end) const = 0;
  // [start, end) is shown selected; an empty range shows none.
  virtual void setSelectedRange(int start, int end) = 0;
};

// Where selectables register themselves while they are attached under a selection area.
class SelectionRegistrar {
 public:
  virtual ~SelectionRegistrar() = default;
  virtual void add(Selectable* s) = 0;
  virtual void remove(Selectable* s) = 0;
};

}  // namespace tk
