#pragma once
#include "app/enum/record_list.h"
#include "app/tavik_ui/surface/surface_level.h"

namespace tavik {

// The text and background colours of a record label of a tone. `raised` is the surface level
// one step above the label's own (SurfaceContext::raisedSurfaceLevel at the label).
namespace RecordToneExt {
QColor labelColor(ov::RecordTone tone, const ColorScheme& scheme);
QColor labelContainerColor(ov::RecordTone tone, const ColorScheme& scheme, SurfaceLevel raised);
// From the context's theme and the surface level above the context's own.
QColor labelColor(ov::RecordTone tone, tk::BuildContext& context);
QColor labelContainerColor(ov::RecordTone tone, tk::BuildContext& context);
}  // namespace RecordToneExt

}  // namespace tavik
