/*
 * Edits a text field's value in response to keys, taps, the clipboard and input methods, with
 * helpers that find grapheme and word boundaries. A user's edit builds a new value, passes it
 * through format, and goes to apply, which stores it, records changed text in the history and
 * notifies listeners. Caret and selection moves go through setSelection and leave the history
 * alone, as does the preedit of an input method. `_history[_undoIndex]` is the current undo step,
 * with entries after it kept for redo, and `_lastWasTyping` decides whether the next typed text
 * joins that step. Offsets count UTF-16 code units throughout.
 */
#include "toolkit/text/text_editing.h"

#include <QInputMethodEvent>
#include <QTextBoundaryFinder>

namespace tk {

// Steps over a whole cluster: from 0 in an "e" followed by a combining accent the answer is 2, so
// the caret does not land between them. At or past the end it stays at the text's size.
int nextGrapheme(const QString& text, int offset) {
  if (offset >= text.size()) return int(text.size());
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  f.setPosition(offset);
  const qsizetype n = f.toNextBoundary();
  return n < 0 ? int(text.size()) : int(n);
}

int previousGrapheme(const QString& text, int offset) {
  if (offset <= 0) return 0;
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  f.setPosition(offset);
  const qsizetype p = f.toPreviousBoundary();
  return p < 0 ? 0 : int(p);
}

// Boundaries that merely start a word are skipped. In "one two", 0 gives 3, and 3 gives 7 because
// the boundary at 4 begins "two" without ending a word. Without another word end, the text's end
// is returned.
int nextWordEnd(const QString& text, int offset) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Word, text);
  f.setPosition(offset);
  while (true) {
    const qsizetype n = f.toNextBoundary();
    if (n < 0) return int(text.size());
    if (f.boundaryReasons() & QTextBoundaryFinder::EndOfItem) return int(n);
  }
}

// The mirror of nextWordEnd: in "one two", both 7 and 5 give 4, while 4 passes the end of "one" at
// 3 and gives 0.
int previousWordStart(const QString& text, int offset) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Word, text);
  f.setPosition(offset);
  while (true) {
    const qsizetype p = f.toPreviousBoundary();
    if (p < 0) return 0;
    if (f.boundaryReasons() & QTextBoundaryFinder::StartOfItem) return int(p);
  }
}

TextSelection wordAt(const QString& text, int offset) {
  if (text.isEmpty()) return TextSelection::collapsed(0);
  offset = std::clamp(offset, 0, int(text.size()));
  QTextBoundaryFinder f(QTextBoundaryFinder::Word, text);
  f.setPosition(offset);
  // An offset at the start of a word keeps that word; any other goes back to the boundary before
  // it. In "one two", 4 and 5 both select 4 to 7, while 3, the end of "one", selects 0 to 3.
  int start = f.isAtBoundary() && (f.boundaryReasons() & QTextBoundaryFinder::StartOfItem) ? offset : -1;
  if (start < 0) {
    const qsizetype p = f.toPreviousBoundary();
    start = p < 0 ? 0 : int(p);
  }
  // Positions the finder again, because a failed search backward leaves it without a usable
  // position.
  f.setPosition(start);
  const qsizetype e = f.toNextBoundary();
  return {start, e < 0 ? int(text.size()) : int(e)};
}

bool isRightToLeft(const QString& text) { return text.isRightToLeft(); }

int graphemeCount(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  // Counting starts at offset 0, which is not counted itself, so the boundaries found are the ends
  // of clusters: "ab" has them at 1 and 2.
  int n = 0;
  while (f.toNextBoundary() >= 0) ++n;
  return n;
}

namespace {
// The code-unit offset after the first `graphemes` clusters of `text`.
int offsetAfterGraphemes(const QString& text, int graphemes) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  int at = 0;
  for (int i = 0; i < graphemes; ++i) {
    const qsizetype n = f.toNextBoundary();
    // A text with fewer clusters than asked for yields the offset of its last boundary.
    if (n < 0) break;
    at = int(n);
  }
  return at;
}
}  // namespace

// Limits the text to `maxLength` graphemes, not code units; a negative limit means none. Growing
// "abcd" to "abcdefg" under a limit of 5 gives "abcde". The cut is made at the end of the whole
// text, wherever the insertion was.
TextInputFormatter lengthLimitingFormatter(int maxLength) {
  return [maxLength](const TextEditingValue& oldValue, const TextEditingValue& newValue) {
    if (maxLength < 0) return newValue;
    const int count = graphemeCount(newValue.text);
    if (count <= maxLength) return newValue;
    // At or past the limit already: an edit that does not lengthen the text stands (so a
    // program's over-long text can be shortened), one that does is refused.
    const int oldCount = graphemeCount(oldValue.text);
    if (oldCount >= maxLength) return count <= oldCount ? newValue : oldValue;
    TextEditingValue v = newValue;
    // Cuts at a cluster's end. With a limit of 2, "a", an emoji of two code units and "b" are cut
    // at offset 3; cutting at 2 would split the surrogate pair.
    v.text.truncate(offsetAfterGraphemes(newValue.text, maxLength));
    const int n = int(v.text.size());
    // The selection and the composing range were meant for the longer text and could point past
    // the cut.
    v.selection = {std::min(v.selection.base, n), std::min(v.selection.extent, n)};
    v.composing = {};
    return v;
  };
}

TextEditingController::TextEditingController(QString text) {
  _value.text = std::move(text);
  _value.selection = TextSelection::collapsed(int(_value.text.size()));
  // The initial text is the first history entry, so undo can return to it and commitToHistory has
  // a step to build on.
  _history.push_back(_value);
}

void TextEditingController::setValue(TextEditingValue v) {
  // An equal value notifies nobody, so a caret key pressed at the text's edge causes no rebuild.
  if (v == _value) return;
  _value = std::move(v);
  notifyListeners();
}

void TextEditingController::setText(const QString& text) {
  TextEditingValue v;
  v.text = text;
  v.selection = TextSelection::collapsed(int(text.size()));
  // A program's text skips the formatters and the readOnly check, but a change of text is still an
  // undo step.
  apply(v, false);
}

void TextEditingController::setSelection(TextSelection s) {
  const int n = int(_value.text.size());
  s.base = std::clamp(s.base, 0, n);
  s.extent = std::clamp(s.extent, 0, n);
  TextEditingValue v = _value;
  v.selection = s;
  // Moving the caret ends the run of typing, even if the clamped selection turns out the same:
  // typing "ab", moving, then typing "c" makes two undo steps.
  _lastWasTyping = false;
  setValue(v);
}

QString TextEditingController::displayText() const {
  // One character per code unit, not per grapheme, so that offsets in the shown text and in the
  // real one agree.
  return obscureText ? QString(_value.text.size(), obscuringCharacter) : _value.text;
}

void TextEditingController::commitToHistory(bool typing) {
  // A new edit after an undo discards the steps that could have been redone.
  _history.resize(_undoIndex + 1);
  // Consecutive typing overwrites its own step: "a", "b", "c" leave one entry holding "abc", and
  // one undo removes all three. The index check protects the initial entry from being overwritten.
  if (typing && _lastWasTyping && _undoIndex > 0) {
    _history[_undoIndex] = _value;
  } else {
    _history.push_back(_value);
    ++_undoIndex;
  }
  _lastWasTyping = typing;
}

void TextEditingController::apply(TextEditingValue v, bool typing) {
  // Compared before the store, as `_value` is about to be replaced. commitToHistory in turn reads
  // the new `_value`, so it must follow the store.
  const bool textChanged = v.text != _value.text;
  _value = std::move(v);
  if (textChanged) commitToHistory(typing);
  notifyListeners();
}

bool TextEditingController::format(TextEditingValue& v) const {
  // The formatters form a chain: the old value stays the same for all of them, while the new one
  // is the output of the formatter before.
  for (const TextInputFormatter& f : inputFormatters) v = f(_value, v);
  // False means nothing is left of the edit; a change in the composing range alone does not count.
  return v.text != _value.text || v.selection != _value.selection;
}

bool TextEditingController::replaceSelection(const QString& s, bool typing) {
  if (readOnly) return false;
  TextEditingValue v = _value;
  // Without a valid selection the text goes to the end.
  TextSelection sel = v.selection.isValid() ? v.selection : TextSelection::collapsed(int(v.text.size()));
  v.text.replace(sel.start(), sel.end() - sel.start(), s);
  // The caret lands behind the inserted text: replacing 1 to 3 of "hello" with "X" gives "hXlo"
  // and caret 2.
  v.selection = TextSelection::collapsed(sel.start() + int(s.size()));
  v.composing = {};
  if (!format(v)) return false;
  apply(v, typing);
  return true;
}

void TextEditingController::insertText(const QString& s) { replaceSelection(s, true); }

void TextEditingController::deleteBackward(bool word) { deleteAtCaret(false, word); }

void TextEditingController::deleteForward(bool word) { deleteAtCaret(true, word); }

// A selection is deleted whole; else one grapheme (or word) on the given side of the caret,
// which ends up where the deleted text began.
void TextEditingController::deleteAtCaret(bool forward, bool word) {
  if (readOnly) return;
  const TextSelection sel = _value.selection;
  if (!sel.isValid()) return;
  if (!sel.isCollapsed()) {
    replaceSelection({}, false);
    return;
  }
  const QString& t = _value.text;
  // Both ends start at the caret and one of them moves. If neither can, at the start or end of the
  // text, there is nothing to delete.
  int from = sel.extent, to = sel.extent;
  if (forward) to = word ? wordEdge(true, to) : nextGrapheme(t, to);
  else from = word ? wordEdge(false, from) : previousGrapheme(t, from);
  if (from == to) return;
  TextEditingValue v = _value;
  v.text.remove(from, to - from);
  v.selection = TextSelection::collapsed(from);
  if (!format(v)) return;
  apply(v, false);
  // Needed when a formatter restored the text and changed the selection alone: apply then skips
  // the history, and with it the reset of this flag.
  _lastWasTyping = false;
}

// Word edges in obscured text would reveal where the hidden text has spaces: a word there
// reaches the field's end.
int TextEditingController::wordEdge(bool forward, int from) const {
  if (obscureText) return forward ? int(_value.text.size()) : 0;
  return forward ? nextWordEnd(_value.text, from) : previousWordStart(_value.text, from);
}

// Moves from the selection's extent, the end that follows the caret. With 2 to 6 selected in plain
// letters, Right collapses to 6, Shift+Right selects 2 to 7, and Ctrl+Right goes to the next word
// end after 6.
void TextEditingController::moveCaret(bool forward, bool word, bool extend) {
  TextSelection s = _value.selection.isValid() ? _value.selection : TextSelection::collapsed(0);
  int target;
  if (!extend && !s.isCollapsed() && !word) {
    target = forward ? s.end() : s.start();  // an arrow collapses a selection to its side
  } else if (word) {
    target = wordEdge(forward, s.extent);
  } else {
    target = forward ? nextGrapheme(_value.text, s.extent) : previousGrapheme(_value.text, s.extent);
  }
  setSelection(extend ? TextSelection{s.base, target} : TextSelection::collapsed(target));
}

void TextEditingController::moveToEdge(bool end, bool extend) {
  const int target = end ? int(_value.text.size()) : 0;
  const TextSelection s = _value.selection;
  setSelection(extend && s.isValid() ? TextSelection{s.base, target} : TextSelection::collapsed(target));
}

void TextEditingController::selectAll() { setSelection({0, int(_value.text.size())}); }

bool TextEditingController::copy() {
  const TextSelection s = _value.selection;
  // Obscured text stays out of the clipboard, and since cut asks copy first, it cannot be cut
  // either.
  if (!clipboard || obscureText || !s.isValid() || s.isCollapsed()) return false;
  clipboard->setText(_value.text.mid(s.start(), s.end() - s.start()));
  return true;
}

bool TextEditingController::cut() {
  if (readOnly || !copy()) return false;
  replaceSelection({}, false);
  _lastWasTyping = false;
  return true;
}

bool TextEditingController::paste() {
  if (readOnly || !clipboard) return false;
  const QString t = clipboard->text();
  // An empty clipboard stops here; going on would delete the selection and insert nothing.
  if (t.isEmpty()) return false;
  replaceSelection(t, false);
  _lastWasTyping = false;
  return true;
}

bool TextEditingController::undo() {
  if (!canUndo()) return false;
  --_undoIndex;
  // Typing after an undo must open a new step; otherwise it would overwrite the entry just
  // restored.
  _lastWasTyping = false;
  // Entries hold the whole value, so the selection returns with the text. The step left behind
  // stays available to redo until the next recorded edit.
  _value = _history[_undoIndex];
  notifyListeners();
  return true;
}

bool TextEditingController::redo() {
  if (!canRedo()) return false;
  ++_undoIndex;
  _lastWasTyping = false;
  _value = _history[_undoIndex];
  notifyListeners();
  return true;
}

void TextEditingController::tapAt(int offset, bool extend) {
  const TextSelection s = _value.selection;
  setSelection(extend && s.isValid() ? TextSelection{s.base, offset} : TextSelection::collapsed(offset));
}

void TextEditingController::dragTo(int offset) {
  // The base stays where the press put it and the extent follows the pointer, so dragging back
  // past the base gives a reversed selection.
  const TextSelection s = _value.selection.isValid() ? _value.selection : TextSelection::collapsed(offset);
  setSelection({s.base, offset});
}

void TextEditingController::doubleTapAt(int offset, bool extend) {
  // Selecting one word would show where the hidden text has its spaces.
  if (obscureText) return selectAll();
  const TextSelection word = wordAt(_value.text, offset);
  const TextSelection s = _value.selection;
  // Extends to the far side of the tapped word. In "one two three", a double tap at 5 with base 0
  // selects 0 to 7; with base 10 it selects from 10 back to 4.
  if (extend && s.isValid()) return setSelection({s.base, offset < s.base ? word.start() : word.end()});
  setSelection(word);
}

void TextEditingController::setComposing(const QString& preedit, int cursorInPreedit) {
  if (readOnly) return;
  TextEditingValue v = _value;
  int at;
  // A new preedit replaces the previous one; the first takes the place of the selection. After
  // "ab", preedit "k" composes 2 to 3, and "ka" then removes it and composes 2 to 4. The
  // formatters do not see these values; they judge the text at the commit.
  if (!v.composing.isEmpty()) {
    v.text.remove(v.composing.start, v.composing.end - v.composing.start);
    at = v.composing.start;
  } else {
    const TextSelection sel = v.selection.isValid() ? v.selection : TextSelection::collapsed(int(v.text.size()));
    v.text.remove(sel.start(), sel.end() - sel.start());
    at = sel.start();
  }
  v.text.insert(at, preedit);
  v.composing = preedit.isEmpty() ? TextRange{} : TextRange{at, at + int(preedit.size())};
  v.selection = TextSelection::collapsed(at + std::clamp(cursorInPreedit, 0, int(preedit.size())));
  // Preedit is not an edit of its own: the history records the committed text only.
  _value = v;
  notifyListeners();
}

// Replaces the preedit with its final text as typing, so it can join the undo step of the typing
// before it. Empty text simply ends the composition. Listeners are told by apply on success and
// directly otherwise.
void TextEditingController::commitComposing(const QString& text) {
  if (readOnly) return;
  TextEditingValue v = _value;
  if (!v.composing.isEmpty()) {
    v.text.remove(v.composing.start, v.composing.end - v.composing.start);
    v.selection = TextSelection::collapsed(v.composing.start);
    v.composing = {};
    // replaceSelection starts from `_value`; without this store the committed "ka" would be added
    // behind the preedit and give "kaka".
    _value = v;  // the text before the preedit, as history last saw it
  }
  // A commit the formatters refuse still ends the composition.
  if (text.isEmpty() || !replaceSelection(text, true)) notifyListeners();
}

void TextEditingController::handleInputMethodEvent(const QInputMethodEvent& e) {
  // The input method may ask to rewrite text near the caret. With the caret at 5, a start of -2
  // and a length of 2 select 3 to 5, which the commit or preedit below then replaces.
  if (e.replacementLength() > 0 && _value.composing.isEmpty()) {
    const int caret = _value.selection.extent;
    const int from = std::clamp(caret + e.replacementStart(), 0, int(_value.text.size()));
    const int to = std::clamp(from + e.replacementLength(), 0, int(_value.text.size()));
    setSelection({from, to});
  }
  // The commit comes before the new preedit, since one event can finish a composition and begin
  // the next behind it. An event with both strings empty ends the composition.
  if (!e.commitString().isEmpty() || e.preeditString().isEmpty()) commitComposing(e.commitString());
  if (!e.preeditString().isEmpty()) {
    // The cursor stands at the preedit's end unless an attribute places it; setComposing clamps it
    // to the preedit.
    int cursor = int(e.preeditString().size());
    for (const auto& a : e.attributes())
      if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
    setComposing(e.preeditString(), cursor);
  }
}

// Editing keys count as handled even when they change nothing, such as Backspace at the start.
// Keys that mean nothing here are ignored and left to others.
KeyEventResult TextEditingController::handleKey(const KeyEvent& e) {
  if (e.type == KeyEvent::Type::up) return KeyEventResult::ignored;
  const bool ctrl = e.modifiers & Qt::ControlModifier;
  const bool shift = e.modifiers & Qt::ShiftModifier;
  // Arrows follow the screen: in right-to-left text, Left moves forward.
  const bool rtl = isRightToLeft(_value.text);
  switch (e.key) {
    case Qt::Key_Left: moveCaret(rtl, ctrl, shift); return KeyEventResult::handled;
    case Qt::Key_Right: moveCaret(!rtl, ctrl, shift); return KeyEventResult::handled;
    case Qt::Key_Home: moveToEdge(false, shift); return KeyEventResult::handled;
    case Qt::Key_End: moveToEdge(true, shift); return KeyEventResult::handled;
    case Qt::Key_Backspace: deleteBackward(ctrl); return KeyEventResult::handled;
    // The older clipboard keys a Linux user expects: Shift+Delete cuts, Ctrl+Insert copies,
    // Shift+Insert pastes.
    case Qt::Key_Delete:
      if (shift && !ctrl) cut();
      else deleteForward(ctrl);
      return KeyEventResult::handled;
    case Qt::Key_Insert:
      if (shift && !ctrl) paste();
      else if (ctrl && !shift) copy();
      else return KeyEventResult::ignored;
      return KeyEventResult::handled;
    default: break;
  }
  // Other Ctrl combinations are returned as ignored, so they are neither inserted as text nor
  // withheld from shortcuts elsewhere.
  if (ctrl) {
    switch (e.key) {
      case Qt::Key_A: selectAll(); return KeyEventResult::handled;
      case Qt::Key_C: copy(); return KeyEventResult::handled;
      case Qt::Key_X: cut(); return KeyEventResult::handled;
      case Qt::Key_V: paste(); return KeyEventResult::handled;
      case Qt::Key_Z: shift ? redo() : undo(); return KeyEventResult::handled;
      case Qt::Key_Y: redo(); return KeyEventResult::handled;
      default: return KeyEventResult::ignored;
    }
  }
  // Judge the first code point, not the first code unit: a surrogate is never printable.
  if (!e.text.isEmpty() && QChar::isPrint(e.text.toUcs4().front())) {
    insertText(e.text);
    return KeyEventResult::handled;
  }
  return KeyEventResult::ignored;
}

}  // namespace tk
