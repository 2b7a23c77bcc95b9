#pragma once

// The font page draws each installed family's name in that family, but switching a label to its
// own font loads the font: the switches are spread out, one family per frame, and held back while
// the page's route moves or its list scrolls. The queue keeps the families already switched (for
// the rest of the run: later labels of those families start in their font) and the labels waiting
// for their turn, first in first out; the view drives it from post-frame callbacks.

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>

namespace ov {

class FontLabelQueue final {
 public:
  using Id = quint64;  // a label, as its view names it
  enum class Busy { no, routeMoving, scrolling };
  // What a step asks of its driver.
  enum class Next {
    retry,           // run again after the next frame, requesting none (a route transition pumps frames)
    retryWithFrame,  // run again after the next frame and request one
    done,            // the step ended; call schedule() for the rest
  };
  struct Step {
    Next next = Next::done;
    std::optional<Id> shown;  // the label switched to its own font in this step
  };

  bool isShown(const QString& family) const { return _shown.contains(family); }
  // Queues the label for `family`, unless that family is shown already; a label waiting already
  // keeps its place and takes the new family.
  void request(Id id, const QString& family);
  // The label went: it leaves the queue.
  void remove(Id id);
  // True when a step is to be registered now: none is pending and a label waits. It then counts
  // as pending until the step ends with `done`.
  bool schedule();
  // One step after a frame. Labels not `mounted` any more, or whose family was shown meanwhile,
  // are dropped; `busy` is asked only about the first waiting label while it is mounted.
  Step showNext(const std::function<bool(Id)>& mounted, const std::function<Busy(Id)>& busy);

  qsizetype waiting() const { return qsizetype(_waiting.size()); }
  bool stepPending() const { return _scheduled; }

 private:
  struct Waiting {
    Id id;
    QString family;
  };
  QSet<QString> _shown;
  std::deque<Waiting> _waiting;
  bool _scheduled = false;
};

}  // namespace ov
