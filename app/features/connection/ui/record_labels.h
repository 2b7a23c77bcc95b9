#pragma once

// The small toned labels of record rows and details, and the square well of a short code (a
// DNS record type, an HTTP method) that leads a row.

#include <QString>

#include <functional>
#include <vector>

#include "app/enum/record_list.h"
#include "app/features/connection/toned_text.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The kit's tonal chip in the tone's label colours; pressable when given `onTap`.
class RecordLabel final : public tk::StatelessWidget {
 public:
  RecordLabel(QString text, RecordTone tone = RecordTone::neutral, std::function<void()> onTap = nullptr,
              tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), text(std::move(text)), tone(tone), onTap(std::move(onTap)) {}
  QString text;
  RecordTone tone;
  std::function<void()> onTap;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// One RecordLabel per toned text, in order.
std::vector<tk::WidgetRef> recordLabels(const QList<TonedText>& labels);

// A well's padding on each side: a third of `size` rounded down to 28, 24, 20, 16, 8 or 4 (0
// below 4), halved.
double labelWellPadding(double size);
// The monospaced style of a well's label by its length; `large`: a well above 40 px.
tavik::AppTextStyle labelWellStyleOf(qsizetype length, bool large);

// A square inset well of side `size` (logical px) with a short monospaced label.
class LabelWell final : public tk::StatelessWidget {
 public:
  LabelWell(QString label, double size, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), label(std::move(label)), size(size) {}
  QString label;
  double size;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
