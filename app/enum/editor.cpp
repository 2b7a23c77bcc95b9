/*
 * Maps the editor's font size choice to points.
 */
#include "app/enum/editor.h"

namespace ov {

qint64 editorFontSize(EditorFontSize size) {
  switch (size) {
    case EditorFontSize::standard:
      return 14;
    case EditorFontSize::large:
      return 16;
    case EditorFontSize::extraLarge:
      return 18;
  }
  // Reached only by a value outside the enumerators.
  return 14;
}

}  // namespace ov
