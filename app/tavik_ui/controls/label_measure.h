#pragma once
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/framework.h"

#include <QSizeF>
#include <QString>

namespace tavik {

// The size of a one-line label in `style` under the context's text scaler (the layout that a
// segment or chip reserves before it builds). The kit's cached text measurer takes this over
// once it exists.
QSizeF measureLabel(tk::BuildContext& context, const QString& text, const tk::TextStyle& style);

}  // namespace tavik
