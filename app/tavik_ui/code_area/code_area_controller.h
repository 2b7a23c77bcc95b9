#pragma once

// Everything one code area works on, kept outside the view so a page can read and drive it:
// the document, its carets and selections, the find controller, the highlighter, the layout,
// the scroll position, and the completion the area shows.

#include "app/features/editor/completion_request.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/code_area/code_editing.h"
#include "app/tavik_ui/code_area/code_highlighter.h"
#include "app/tavik_ui/code_area/code_layout.h"
#include "app/tavik_ui/code_area/find_controller.h"

#include "toolkit/foundation/listenable.h"

#include <memory>
#include <optional>

namespace tavik {

class CodeAreaController final : public tk::ChangeNotifier {
 public:
  CodeAreaController(std::shared_ptr<CodeDocument> document, CodeLanguage language, CodeMetrics metrics = {});
  ~CodeAreaController() override;

  CodeDocument& document() const { return *_document; }
  const std::shared_ptr<CodeDocument>& documentPtr() const { return _document; }
  CodeEditing& editing() { return _editing; }
  FindController& find() { return _find; }
  CodeHighlighter& highlighter() { return _highlighter; }
  CodeLayout& layout() { return _layout; }

  bool readOnly() const { return _editing.readOnly; }
  void setReadOnly(bool on);
  bool softWrap = false;

  // The top of the viewport in the document, clamped by the view to the content.
  double scrollTop = 0;
  void scrollBy(double dy, double viewportHeight);
  // Scrolls the least that shows the primary caret.
  void revealCaret(double viewportHeight);

  // Asked after typing; the result shown until the next edit, move or dismiss.
  std::optional<ov::CompletionSource> completionSource;
  const std::optional<ov::CompletionResult>& completion() const { return _completion; }
  // The highlighted suggestion, moved by Up and Down.
  qsizetype completionIndex = 0;
  void requestCompletion();
  void dismissCompletion();
  // Replaces the typed prefix with the suggestion (its snippet when it has one; "$0" marks the
  // caret, "\" escapes, "\t" becomes two spaces).
  void acceptCompletion(qsizetype index);
  ov::CompletionRequest completionRequest() const;

  // Typing through the area: edits, then tells listeners.
  void typed(const QString& text);
  void changed() { notifyListeners(); }

 private:
  std::shared_ptr<CodeDocument> _document;
  CodeEditing _editing;
  FindController _find;
  CodeHighlighter _highlighter;
  CodeLayout _layout;
  std::optional<ov::CompletionResult> _completion;
};

}  // namespace tavik
