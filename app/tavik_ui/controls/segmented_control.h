#pragma once
#include "app/tavik_ui/buttons/tonal_button.h"
#include "toolkit/widgets/component.h"

#include <QString>
#include <optional>
#include <vector>

namespace tavik {

// The layout of a segmented control, worked out before it builds.
struct SegmentedLayout {
  std::optional<int> selected;
  std::vector<int> weights;
  std::optional<double> width;  // none: as wide as allowed
  double height = 44;
  double inset = 4;
  tk::TextStyle labelStyle;
};

// The untyped control: segment labels, which ones show the selected style, and a press per
// segment (the typed wrapper decides what each calls).
class _SegmentedTrack final : public tk::StatelessWidget {
 public:
  std::vector<QString> labels;
  std::vector<bool> selected;  // every segment whose value is the control's value
  std::optional<int> indicator;  // the first of them
  std::optional<TonalButtonSize> size;
  bool fillWidth = false;
  std::function<void(int)> onPressed;  // index of a segment that is not selected
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static SegmentedLayout layoutOf(tk::BuildContext& context, const std::vector<QString>& labels,
                                  std::optional<int> indicator, std::optional<TonalButtonSize> size, bool fillWidth);
};

// Picks one value out of a few: text segments in a capsule track, a primary capsule gliding
// behind the selected one. Keeps no value: the owner rebuilds it with the value it was given.
template <class T>
class SegmentedControl final : public tk::StatelessWidget {
 public:
  SegmentedControl(std::vector<std::pair<T, QString>> segments, T value, std::function<void(const T&)> onChanged)
      : segments(std::move(segments)), value(std::move(value)), onChanged(std::move(onChanged)) {}
  std::vector<std::pair<T, QString>> segments;
  T value;
  std::function<void(const T&)> onChanged;
  std::optional<TonalButtonSize> size;
  bool fillWidth = false;
  tk::WidgetRef build(tk::BuildContext&) const override {
    auto track = tk::make<_SegmentedTrack>();
    for (size_t i = 0; i < segments.size(); ++i) {
      track->labels.push_back(segments[i].second);
      const bool on = segments[i].first == value;
      track->selected.push_back(on);
      if (on && !track->indicator) track->indicator = int(i);
    }
    track->size = size;
    track->fillWidth = fillWidth;
    track->onPressed = [segments = segments, onChanged = onChanged](int i) {
      if (onChanged) onChanged(segments[size_t(i)].first);
    };
    return track;
  }
};

}  // namespace tavik
