#include "app/tavik_ui/code_area/code_area_controller.h"

#include <QSet>

#include <algorithm>

namespace tavik {

namespace {

// The snippet's text and where "$0" put the caret (-1: at the end).
std::pair<QString, qsizetype> expandSnippet(const QString& snippet) {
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

}  // namespace

CodeAreaController::CodeAreaController(std::shared_ptr<CodeDocument> document, CodeLanguage language, CodeMetrics metrics)
    : _document(document), _editing(document), _find(document), _highlighter(document, language), _layout(document, metrics) {
  _find.onChanged = [this] { notifyListeners(); };
}

CodeAreaController::~CodeAreaController() { _find.onChanged = nullptr; }

void CodeAreaController::setReadOnly(bool on) {
  _editing.readOnly = on;
  if (on) _find.replaceMode = false;
  notifyListeners();
}

void CodeAreaController::scrollBy(double dy, double viewportHeight) {
  scrollTop = std::clamp(scrollTop + dy, 0.0, std::max(0.0, _layout.contentHeight() - viewportHeight));
  notifyListeners();
}

void CodeAreaController::revealCaret(double viewportHeight) {
  const QRectF caret = _layout.caretRect(_editing.primary().caret);
  if (caret.top() < scrollTop) scrollTop = caret.top();
  else if (caret.bottom() > scrollTop + viewportHeight) scrollTop = caret.bottom() - viewportHeight;
}

ov::CompletionRequest CodeAreaController::completionRequest() const {
  ov::CompletionRequest request;
  request.lineCount = int(_document->lineCount());
  request.lineAt = [doc = _document](int i) { return doc->line(i); };
  request.version = qint64(_document->revision());
  const qsizetype caret = _editing.primary().caret;
  request.caretLine = int(_document->lineOf(caret));
  request.lineText = _document->line(request.caretLine);
  request.caretColumn = int(caret - _document->lineStart(request.caretLine));
  return request;
}

void CodeAreaController::requestCompletion() {
  _completion.reset();
  if (completionSource && !readOnly()) {
    auto result = (*completionSource)(completionRequest());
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
  const ov::CompletionSuggestion suggestion = _completion->suggestions[index];
  const qsizetype caret = _editing.primary().caret;
  const qsizetype start = std::max<qsizetype>(0, caret - _completion->prefix.size());
  auto [text, at] = suggestion.snippet ? expandSnippet(*suggestion.snippet) : std::pair{suggestion.label, qsizetype(-1)};
  // Lines a snippet opens stand under the caret line's indentation.
  const QString line = _document->line(_document->lineOf(caret));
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
  _document->breakUndoGroup();
  _editing.setSelection({start, caret});
  _editing.insertText(text);
  if (at >= 0) _editing.setSelection({start + at, start + at});
  _document->breakUndoGroup();
  notifyListeners();
}

void CodeAreaController::typed(const QString& text) {
  _editing.insertText(text);
  // Word characters and the characters that open a value or a member ask again.
  const QChar last = text.isEmpty() ? QChar() : text.back();
  if (last.isLetterOrNumber() || last == u'-' || last == u'_' || last == u'.' || last == u',' || last == u'\'' || last == u'"')
    requestCompletion();
  else
    dismissCompletion();
  notifyListeners();
}

}  // namespace tavik
