#pragma once

// A titled group of picture choices on the theme page: the header, then one row per choice with
// its picture at the leading end, its label, and a check mark on the row of the current value
// (that row is also marked selected). Tapping any row, the current one included, reports that
// row's value; the owner's writer keeps the stored record when nothing changed.

#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "app/tavik_ui/press/card.h"
#include "toolkit/widgets/component.h"

namespace ov {

template <class T>
struct PreviewChoice {
  PreviewChoice(T value, QString label, tk::WidgetRef preview)
      : value(std::move(value)), label(std::move(label)), preview(std::move(preview)) {}
  T value;
  QString label;
  tk::WidgetRef preview;  // a thumbnail of a miniature screen
};

// The untyped group the typed one builds: a label, a picture and a selected flag per row.
class _PreviewChoiceRows final : public tk::StatelessWidget {
 public:
  struct Row {
    QString label;
    tk::WidgetRef preview;
    bool selected = false;
  };
  _PreviewChoiceRows(tavik::Info header, std::vector<Row> rows, std::function<void(size_t)> onTap)
      : header(std::move(header)), rows(std::move(rows)), onTap(std::move(onTap)) {}
  tavik::Info header;
  std::vector<Row> rows;
  std::function<void(size_t)> onTap;  // the index of the row tapped
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

template <class T>
class PreviewChoiceGroup final : public tk::StatelessWidget {
 public:
  PreviewChoiceGroup(tavik::Info header, std::vector<PreviewChoice<T>> choices, T value, std::function<void(const T&)> onChanged)
      : header(std::move(header)), choices(std::move(choices)), value(std::move(value)), onChanged(std::move(onChanged)) {}
  tavik::Info header;
  std::vector<PreviewChoice<T>> choices;
  T value;
  std::function<void(const T&)> onChanged;

  tk::WidgetRef build(tk::BuildContext&) const override {
    std::vector<_PreviewChoiceRows::Row> rows;
    std::vector<T> values;
    for (const PreviewChoice<T>& c : choices) {
      rows.push_back({c.label, c.preview, c.value == value});
      values.push_back(c.value);
    }
    return tk::make<_PreviewChoiceRows>(header, std::move(rows), [values = std::move(values), onChanged = onChanged](size_t i) {
      if (onChanged) onChanged(values[i]);
    });
  }
};

}  // namespace ov
