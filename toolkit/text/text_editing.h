#pragma once
#include "toolkit/focus/focus_node.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/text/clipboard.h"

#include <QString>
#include <functional>
#include <vector>

class QInputMethodEvent;

namespace tk {

// Indexes are UTF-16 code units; base is where the selection started, extent where the caret is.
struct TextSelection {
  int base = -1, extent = -1;
  static TextSelection collapsed(int offset) { return {offset, offset}; }
  bool isValid() const { return base >= 0 && extent >= 0; }
  bool isCollapsed() const { return base == extent; }
  int start() const { return std::min(base, extent); }
  int end() const { return std::max(base, extent); }
  bool operator==(const TextSelection&) const = default;
};

struct TextRange {
  int start = -1, end = -1;
  bool isEmpty() const { return start < 0 || start >= end; }
  bool operator==(const TextRange&) const = default;
};

struct TextEditingValue {
  QString text;
  TextSelection selection;
  TextRange composing;  // the input method's preedit inside `text`
  bool operator==(const TextEditingValue&) const = default;
};

// Grapheme and word boundaries (QTextBoundaryFinder), never splitting a surrogate pair or
// an emoji sequence.
int nextGrapheme(const QString& text, int offset);
int previousGrapheme(const QString& text, int offset);
int nextWordEnd(const QString& text, int offset);
int previousWordStart(const QString& text, int offset);
// The word around `offset` (for double-click selection).
TextSelection wordAt(const QString& text, int offset);
// Whether the first strong character is right-to-left.
bool isRightToLeft(const QString& text);
// User-perceived characters (grapheme clusters): an emoji sequence or a base with its marks is one.
int graphemeCount(const QString& text);

// Reshapes a user's edit before it lands: given the value before and the edited one, returns
// the value to keep. Formatters see committed edits only (typing, pasting, deleting, an input
// method's commit); programmatic values and a composing preedit pass untouched.
using TextInputFormatter = std::function<TextEditingValue(const TextEditingValue& oldValue, const TextEditingValue& newValue)>;
// Keeps at most `maxLength` grapheme clusters: an edit that would go past the limit is cut at it
// (the caret clamped into the kept text); on a value already at or beyond the limit an edit that
// lengthens it is refused and one that does not stands, so a program's over-long text shrinks.
TextInputFormatter lengthLimitingFormatter(int maxLength);

// The state of an editable text: value, caret and selection moves by key, clipboard,
// undo/redo, obscured text and input-method composition. Widgets paint what it holds.
class TextEditingController final : public ChangeNotifier {
 public:
  explicit TextEditingController(QString text = {});

  const TextEditingValue& value() const { return _value; }
  void setValue(TextEditingValue v);
  const QString& text() const { return _value.text; }
  void setText(const QString& text);
  const TextSelection& selection() const { return _value.selection; }
  void setSelection(TextSelection s);

  Clipboard* clipboard = nullptr;
  bool obscureText = false;
  QChar obscuringCharacter = QChar(0x2022);
  bool readOnly = false;
  // Run in order over each committed user edit.
  std::vector<TextInputFormatter> inputFormatters;
  // Text shown: bullets for obscured text, one per code unit so indexes stay aligned.
  QString displayText() const;

  // Editing commands.
  void insertText(const QString& s);
  void deleteBackward(bool word = false);
  void deleteForward(bool word = false);
  // Moves by grapheme (or word) in reading direction; extend keeps the selection's base.
  void moveCaret(bool forward, bool word, bool extend);
  void moveToEdge(bool end, bool extend);
  void selectAll();
  bool copy();
  bool cut();
  bool paste();
  bool undo();
  bool redo();
  bool canUndo() const { return _undoIndex > 0; }
  bool canRedo() const { return _undoIndex + 1 < int(_history.size()); }

  // Pointer selection: a press puts the caret, a drag extends, a double press selects a word.
  // With extend (Shift held) the selection keeps its base and the press moves its extent;
  // a double press then moves it to the edge of the word that points away from the base.
  void tapAt(int offset, bool extend = false);
  void dragTo(int offset);
  void doubleTapAt(int offset, bool extend = false);

  // Input method: preedit shows inside the text as the composing range; commit replaces it.
  void setComposing(const QString& preedit, int cursorInPreedit);
  void commitComposing(const QString& text);
  void handleInputMethodEvent(const QInputMethodEvent& e);
  bool isComposing() const { return !_value.composing.isEmpty(); }

  // Handles editing keys (arrows, Home/End, Backspace/Delete, Ctrl+A/C/X/V/Z/Y, text).
  KeyEventResult handleKey(const KeyEvent& e);

 private:
  // False when nothing changed (read-only, or the formatters refused the edit).
  bool replaceSelection(const QString& s, bool typing);
  void deleteAtCaret(bool forward, bool word);
  // The word edge from `from` in a direction; the field's end in obscured text.
  int wordEdge(bool forward, int from) const;
  void commitToHistory(bool typing);
  void apply(TextEditingValue v, bool typing);
  // `v` through the input formatters; false when they leave the text as it is now.
  bool format(TextEditingValue& v) const;
  TextEditingValue _value;
  std::vector<TextEditingValue> _history;
  int _undoIndex = 0;
  bool _lastWasTyping = false;
};

}  // namespace tk
