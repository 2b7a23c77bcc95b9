#pragma once

// Everything one code area works on, kept outside the view so a page can read and drive it:
// the document, its carets and selections, the find controller, the highlighter, the layout,
// the scroll position, and the completion the area shows.

#include "app/tavik_ui/code_area/code_completion.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/code_area/code_editing.h"
#include "app/tavik_ui/code_area/code_folds.h"
#include "app/tavik_ui/code_area/code_highlighter.h"
#include "app/tavik_ui/code_area/code_layout.h"
#include "app/tavik_ui/code_area/code_line_cache.h"
#include "app/tavik_ui/code_area/code_words.h"
#include "app/tavik_ui/code_area/find_controller.h"

#include "toolkit/foundation/listenable.h"

#include <deque>
#include <memory>
#include <optional>

namespace tavik {

class CodeAreaController final : public tk::ChangeNotifier {
 public:
  // The clock times the fold analysis; none: the app's clock.
  CodeAreaController(std::shared_ptr<CodeDocument> document, CodeLanguage language, CodeMetrics metrics = {},
                     ov::Clock* clock = nullptr);
  ~CodeAreaController() override;

  CodeDocument& document() const { return *_document; }
  const std::shared_ptr<CodeDocument>& documentPtr() const { return _document; }
  CodeEditing& editing() { return _parts->editing; }
  const CodeEditing& editing() const { return _parts->editing; }
  FindController& find() { return _parts->find; }
  CodeHighlighter& highlighter() { return _parts->highlighter; }
  CodeLayout& layout() { return _parts->layout; }
  CodeFolds& folds() { return _parts->folds; }

  // Shows another document: the caret at its start, its own undo history, the find query and
  // options kept; the scroll goes back to the top.
  void load(std::shared_ptr<CodeDocument> document);
  // A new font: rows and carets are measured with it from now on.
  void setMetrics(CodeMetrics metrics);

  bool readOnly() const { return _parts->editing.readOnly; }
  void setReadOnly(bool on);
  bool softWrap = false;

  // The top of the viewport in the document, clamped by the view to the content.
  double scrollTop = 0;
  // Scrolls the least that shows the primary caret (a fold hiding it opens first).
  void revealCaret(double viewportHeight);

  // Asked after typing; the result shown until the next edit, move or dismiss.
  std::optional<CodeCompletionSource> completionSource;
  const std::optional<CodeCompletion>& completion() const { return _completion; }
  // The highlighted suggestion, moved by Up and Down.
  qsizetype completionIndex = 0;
  void requestCompletion();
  void dismissCompletion();
  // Replaces the typed prefix with the suggestion (its snippet when it has one; "$0" marks the
  // caret, "\" escapes, "\t" becomes two spaces).
  void acceptCompletion(qsizetype index);
  CodeCompletionRequest completionRequest() const;
  // Grows with every splice and with every loaded document, so that a version names one text.
  qint64 version() const { return _version; }
  // The lines the edits after `version` touched, merged into one span; none when that version
  // is older than the edits kept (or belongs to an earlier document).
  std::optional<CodeLinesEdit> editSince(qint64 version) const;

  // With the caret alone, the bracket beside it (the one after it first) and its match; none
  // otherwise.
  std::optional<std::pair<qsizetype, qsizetype>> bracketPair() const;

  // Typing through the area: edits, then tells listeners.
  void typed(const QString& text);
  // Tells listeners; a fold hiding a caret (moved by keys, find or a click) opens first.
  void changed();

 private:
  struct Parts {
    Parts(const std::shared_ptr<CodeDocument>& document, CodeLanguage language, CodeMetrics metrics, ov::Clock& clock)
        : editing(document),
          find(document),
          highlighter(document, language),
          layout(document, metrics),
          folds(document, language, layout, clock),
          words(document),
          lines(std::make_shared<CodeLineCache>(document)) {}
    CodeEditing editing;
    FindController find;
    CodeHighlighter highlighter;
    CodeLayout layout;
    CodeFolds folds;  // after the layout: it hides the layout's lines
    CodeWords words;
    // What completion requests read lines through; shared with the requests made.
    std::shared_ptr<CodeLineCache> lines;
  };
  void attach();
  void detach();
  void revealCarets();

  std::shared_ptr<CodeDocument> _document;
  CodeLanguage _language;
  CodeMetrics _metrics;
  ov::Clock* _clock;
  std::unique_ptr<Parts> _parts;
  std::optional<CodeCompletion> _completion;
  qint64 _version = 0;
  qint64 _loadedAt = 0;  // the version the current document started at
  // The latest splices as line spans, each with the version it made; bounded.
  std::deque<std::pair<qint64, CodeLinesEdit>> _edits;
};

}  // namespace tavik
