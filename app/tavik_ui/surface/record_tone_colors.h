#pragma once
#include "app/enum/enum.h"
#include "app/tavik_ui/surface/surface_level.h"

namespace tavik {

// The text and background colours of a record label of a tone. `raised` is the surface level
// one step above the label's own (SurfaceContext::raisedSurfaceLevel at the label).
namespace RecordToneExt {
QColor labelColor(ov::RecordTone tone, const ColorScheme& scheme);
QColor labelContainerColor(ov::RecordTone tone, const ColorScheme& scheme, SurfaceLevel raised);
}  // namespace RecordToneExt

}  // namespace tavik
