#pragma once

// The caret and selections over a CodeDocument and the edits the keys and the input method make:
// typing replaces every selection, an input-method composition is shown at the caret and enters
// the text only when committed, and every selection follows the document's edits.

#include "app/tavik_ui/code_area/code_document.h"

#include <QList>
#include <QString>

#include <memory>

namespace tavik {

struct CodeSelection {
  qsizetype anchor = 0;
  qsizetype caret = 0;

  qsizetype start() const { return std::min(anchor, caret); }
  qsizetype end() const { return std::max(anchor, caret); }
  bool isEmpty() const { return anchor == caret; }
  bool operator==(const CodeSelection&) const = default;
};

enum class CodeMove { left, right, up, down, lineStart, lineEnd, wordLeft, wordRight, documentStart, documentEnd };

class CodeEditing final {
 public:
  explicit CodeEditing(std::shared_ptr<CodeDocument> document);
  ~CodeEditing();
  CodeEditing(const CodeEditing&) = delete;
  CodeEditing& operator=(const CodeEditing&) = delete;

  CodeDocument& document() const { return *_document; }
  const std::shared_ptr<CodeDocument>& documentPtr() const { return _document; }

  // The first selection is the primary one; the list is never empty.
  const QList<CodeSelection>& selections() const { return _selections; }
  const CodeSelection& primary() const { return _selections.front(); }
  void setSelection(CodeSelection selection);
  void addSelection(CodeSelection selection);
  void selectAll();
  QString selectedText() const;

  bool readOnly = false;

  // Text typed or pasted: replaces every selection, the carets land after it.
  void insertText(const QString& text);
  void backspace();
  void deleteForward();
  void newline();  // keeps the line's indentation
  void move(CodeMove move, bool extend);
  bool undo();
  bool redo();

  // The input method's text being composed, shown at the primary caret, not yet in the document.
  const QString& composition() const { return _composition; }
  void setComposition(const QString& text);
  void commitComposition(const QString& text);

 private:
  void onEdit(const CodeEdit& edit);
  void normalize();
  qsizetype stepBack(qsizetype position) const;
  qsizetype stepForward(qsizetype position) const;

  std::shared_ptr<CodeDocument> _document;
  QList<CodeSelection> _selections{CodeSelection{}};
  QString _composition;
  qsizetype _goalColumn = -1;  // kept through up and down moves
  bool _editing = false;       // our own splices move the carets themselves
};

}  // namespace tavik
