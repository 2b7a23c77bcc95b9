/*
 * Keeps one document, the parts built over it and a numbered history of its splices in step, and
 * tells listeners when any of it changes. Every edit reaches the listener set in `attach`, which
 * gives it a version and keeps its line span; `editSince` merges those spans so that a completion
 * source can update instead of rereading. Typing goes through `typed`, which edits first and then
 * asks for a completion or drops the shown one. Loading swaps the document and all the parts
 * together, so the callbacks are taken off before the swap and put back after it.
 */
#include "app/tavik_ui/code_area/code_area_controller.h"

#include <QSet>

#include <algorithm>

namespace tavik {

namespace {

// The snippet's text and where "$0" put the caret (-1: at the end).
std::pair<QString, qsizetype> expandSnippet(const QString& snippet) {
  // "f($0)" gives "f()" with the caret at 2. A backslash copies the next character as it is, so an
  // escaped "$" never starts a marker, while a backslash at the very end stays as text. With
  // several markers the last one wins.
  QString out;
  qsizetype caret = -1;
  for (qsizetype i = 0; i < snippet.size(); ++i) {
    const QChar c = snippet[i];
    if (c == u'\\' && i + 1 < snippet.size()) {
      out += snippet[++i];
    } else if (c == u'$' && i + 1 < snippet.size() && snippet[i + 1] == u'0') {
      caret = out.size();
      ++i;
    } else if (c == u'\t') {
      out += QStringLiteral("  ");
    } else {
      out += c;
    }
  }
  return {out, caret};
}

// Bounds the history: after 300 edits to a document loaded at version 0, versions 45 to 300 are
// kept, so 44 is the oldest that `editSince` can answer.
constexpr std::size_t kEditsKept = 256;

// `later` applied to the text `earlier` left, as one span of the text before `earlier`.
CodeLinesEdit mergeEdits(const CodeLinesEdit& earlier, const CodeLinesEdit& later) {
  const int first = std::min(earlier.firstLine, later.firstLine);
  // The last touched line in the text between the two edits; it lies at or after the end of
  // what `earlier` wrote, so it maps back by that edit's shift.
  const int end = std::max(earlier.firstLine + earlier.newLines, later.firstLine + later.oldLines);
  const int oldEnd = end - earlier.newLines + earlier.oldLines;
  const int newEnd = end + later.newLines - later.oldLines;
  return {first, newEnd - first, oldEnd - first};
}

}  // namespace

// `_clock` is declared before `_parts`, so it is already set when the parts are built from it.
CodeAreaController::CodeAreaController(std::shared_ptr<CodeDocument> document, CodeLanguage language, CodeMetrics metrics,
                                       ov::Clock* clock)
    : _document(document),
      _language(language),
      _metrics(metrics),
      _clock(clock ? clock : &ov::appClock()),
      _parts(std::make_unique<Parts>(document, language, metrics, *_clock)) {
  attach();
}

// The document is shared and may outlive the controller, while its listener holds a bare `this`.
CodeAreaController::~CodeAreaController() { detach(); }

void CodeAreaController::attach() {
  _parts->find.onChanged = [this] { notifyListeners(); };
  // The match found is shown: folds hiding it open.
  _parts->find.onMoved = [this](const CodeMatch& m) {
    // The non-short-circuit `|` matters: both ends of a match spanning lines must be revealed,
    // even when the first already opened a fold.
    CodeFolds& folds = _parts->folds;
    const bool opened = folds.reveal(_document->lineOf(m.start)) | folds.reveal(_document->lineOf(m.start + m.length));
    if (opened) notifyListeners();
  };
  _parts->folds.onChanged = [this] { notifyListeners(); };
  _document->addListener(this, [this](const CodeEdit& edit) {
    // Told after the splice: the start's line is the same in the old text and the new.
    const CodeLinesEdit lines{int(_document->lineOf(edit.start)), int(edit.inserted.count(u'\n')), int(edit.removed.count(u'\n'))};
    _edits.emplace_back(++_version, lines);
    if (_edits.size() > kEditsKept) _edits.pop_front();
  });
}

void CodeAreaController::detach() {
  _parts->find.onChanged = nullptr;
  _parts->find.onMoved = nullptr;
  _parts->folds.onChanged = nullptr;
  _document->removeListener(this);
}

void CodeAreaController::load(std::shared_ptr<CodeDocument> document) {
  if (!document) return;
  // `old` refers into the parts replaced below, so what is to be kept is copied out first.
  FindController& old = _parts->find;
  const QString query = old.query(), replacement = old.replacement;
  const bool caseSensitive = old.caseSensitive(), wholeWord = old.wholeWord(), regex = old.regex();
  const bool visible = old.visible, replaceMode = old.replaceMode, readOnly = _parts->editing.readOnly;
  detach();
  _completion.reset();
  _document = std::move(document);
  _parts = std::make_unique<Parts>(_document, _language, _metrics, *_clock);
  FindController& find = _parts->find;
  // Set while the callbacks are still unattached, so listeners hear once, at the end, when
  // everything belongs to the new document.
  find.setQuery(query);
  find.replacement = replacement;
  find.setCaseSensitive(caseSensitive);
  find.setWholeWord(wholeWord);
  find.setRegex(regex);
  find.visible = visible;
  find.replaceMode = replaceMode;
  _parts->editing.readOnly = readOnly;
  _parts->layout.setWrapWidth(0);
  scrollTop = 0;
  _edits.clear();
  // The load takes a version of its own: loading at version 7 makes 8, so `editSince(7)` gives
  // none and `editSince(8)` an empty span.
  _loadedAt = ++_version;
  attach();
  notifyListeners();
}

void CodeAreaController::revealCarets() {
  for (const CodeSelection& s : _parts->editing.selections()) _parts->folds.reveal(_document->lineOf(s.caret));
}

void CodeAreaController::changed() {
  revealCarets();
  notifyListeners();
}

void CodeAreaController::setMetrics(CodeMetrics metrics) {
  if (metrics.charWidth == _metrics.charWidth && metrics.lineHeight == _metrics.lineHeight &&
      metrics.gutterPadding == _metrics.gutterPadding)
    return;
  _metrics = metrics;
  _parts->layout.setMetrics(metrics);
  notifyListeners();
}

std::optional<CodeLinesEdit> CodeAreaController::editSince(qint64 version) const {
  // Asking for the current version is valid and falls through to an empty edit, which differs from
  // none: nothing changed, rather than unknown.
  if (version < _loadedAt || version > _version) return std::nullopt;
  // Every version after the load is one splice; the ones kept run from the front to now.
  if (!_edits.empty() && _edits.front().first > version + 1) return std::nullopt;
  std::optional<CodeLinesEdit> merged;
  for (const auto& [made, lines] : _edits)
    if (made > version) merged = merged ? mergeEdits(*merged, lines) : lines;
  return merged.value_or(CodeLinesEdit{});
}

void CodeAreaController::setReadOnly(bool on) {
  _parts->editing.readOnly = on;
  // Turning read-only off again doesn't bring replace mode back.
  if (on) _parts->find.replaceMode = false;
  notifyListeners();
}

std::optional<std::pair<qsizetype, qsizetype>> CodeAreaController::bracketPair() const {
  const CodeSelection& s = editing().primary();
  if (!s.isEmpty() || editing().selections().size() != 1) return std::nullopt;
  for (const qsizetype at : {s.caret, s.caret - 1})
    if (const auto match = _document->matchingBracket(at)) return std::pair{at, *match};
  return std::nullopt;
}

void CodeAreaController::revealCaret(double viewportHeight) {
  // Folds open before the caret is measured, since they hide layout lines. With a 100-high
  // viewport at 0, a caret from 120 to 140 scrolls to 40.
  revealCarets();
  const QRectF caret = layout().caretRect(editing().primary().caret);
  if (caret.top() < scrollTop) scrollTop = caret.top();
  else if (caret.bottom() > scrollTop + viewportHeight) scrollTop = caret.bottom() - viewportHeight;
}

CodeCompletionRequest CodeAreaController::completionRequest() const {
  CodeCompletionRequest request;
  request.lineCount = int(_document->lineCount());
  // Holds the line cache itself, so it survives a later load; `editSince` below borrows the
  // controller and must not be called once that is gone.
  request.lineAt = [lines = _parts->lines](int i) { return lines->line(i); };
  request.version = _version;
  request.editSince = [this](qint64 since) { return editSince(since); };
  request.words = _parts->words.list();
  const qsizetype caret = editing().primary().caret;
  request.caretLine = int(_document->lineOf(caret));
  request.lineText = _document->line(request.caretLine);
  request.caretColumn = int(caret - _document->lineStart(request.caretLine));
  return request;
}

void CodeAreaController::requestCompletion() {
  _completion.reset();
  if (completionSource && !readOnly()) {
    auto result = (*completionSource)(completionRequest());
    // An empty result counts as no completion, so a shown completion always has a suggestion.
    if (result && !result->suggestions.isEmpty()) _completion = std::move(result);
  }
  completionIndex = 0;
  notifyListeners();
}

void CodeAreaController::dismissCompletion() {
  if (!_completion) return;
  _completion.reset();
  notifyListeners();
}

void CodeAreaController::acceptCompletion(qsizetype index) {
  if (!_completion || index < 0 || index >= _completion->suggestions.size()) return;
  // Copied, because resetting `_completion` below destroys the list it comes from.
  const CodeSuggestion suggestion = _completion->suggestions[index];
  const qsizetype caret = editing().primary().caret;
  const qsizetype start = std::max<qsizetype>(0, caret - _completion->prefix.size());
  auto [text, at] = suggestion.snippet ? expandSnippet(*suggestion.snippet) : std::pair{suggestion.label, qsizetype(-1)};
  // Lines a snippet opens stand under the caret line's indentation.
  const QString line = _document->line(_document->lineOf(caret));
  // Only leading spaces count; a line indented with tabs adds no padding.
  qsizetype indent = 0;
  while (indent < line.size() && line[indent] == u' ') ++indent;
  if (indent > 0 && text.contains(u'\n')) {
    const QString pad(indent, u' ');
    QString padded;
    for (qsizetype i = 0; i < text.size(); ++i) {
      padded += text[i];
      if (text[i] == u'\n') {
        padded += pad;
        if (at > i) at += indent;
      }
    }
    text = padded;
  }
  _completion.reset();
  // Undo groups are broken before and after, keeping the replacement apart from the typing around
  // it.
  _document->breakUndoGroup();
  editing().setSelection({start, caret});
  editing().insertText(text);
  if (at >= 0) editing().setSelection({start + at, start + at});
  _document->breakUndoGroup();
  notifyListeners();
}

void CodeAreaController::typed(const QString& text) {
  editing().insertText(text);
  // Word characters and the characters that open a value or a member ask again.
  const QChar last = text.isEmpty() ? QChar() : text.back();
  // Empty text leaves a null character here, which matches nothing and so dismisses.
  if (last.isLetterOrNumber() || last == u'-' || last == u'_' || last == u'.' || last == u',' || last == u'\'' || last == u'"')
    requestCompletion();
  else
    dismissCompletion();
  notifyListeners();
}

}  // namespace tavik
