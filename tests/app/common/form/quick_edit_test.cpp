// Quick edit as text: the texts of lists and maps, the lines named for bad input, and what
// leaving the editor does with unchanged, applied, cancelled and failing text, and with the
// answers to "Save the changes?".

#include "app/common/exception.h"
#include "app/common/task_runner.h"
#include "app/common/yaml_reader.h"
#include "app/common/ui/form/quick_edit.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::Outcome;
using testing::rethrowIfFailed;
using testing::turnLoopUntilDone;
using testing::watch;

// Runs a coroutine to its end on the event loop and hands back its result. A failure is thrown
// again here, so callers can use an ordinary try block or let the test fail.
template <typename T>
T run(QCoro::Task<T> task) {
  Outcome<T> outcome;
  watch(std::move(task), &outcome);
  EXPECT_TRUE(turnLoopUntilDone(outcome));
  // Must come before the value is read, since a failed task has none. The constexpr test below
  // leaves out that read for void tasks.
  rethrowIfFailed(outcome);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

// What a leave asked, and the answer it gives.
struct Asked {
  QList<QString> texts;
  // Read when the question is asked, not when ask() is called, so a test can change the answer
  // between two leaves.
  bool confirm = false;
  QuickEditAsk ask() {
    return [this](QString title, QString text) -> QCoro::Task<bool> {
      texts << title + u'|' + text;
      co_return confirm;
    };
  }
};

// Gives the message of a failed apply, or a fixed marker when it succeeded. Only MessageException
// is caught, so any other exception fails the test.
QString failureText(const QuickEditApply& apply, const QString& text) {
  try {
    run(apply(text));
  } catch (const MessageException& e) {
    return e.message();
  }
  return QStringLiteral("(applied)");
}

TEST(QuickEdit, TextsOfListsAndMaps) {
  EXPECT_EQ(listQuickEditText({"a", "b"}), "a\nb");
  EXPECT_EQ(mapQuickEditText({{"k", "v"}, {"x", "y z"}}), "k: v\nx: y z");
}

TEST(QuickEdit, FiveOverLongItemsNameTheFirstThreeLines) {
  QList<QString> applied;
  const auto apply = listQuickEditApply(3, [&](QList<QString> items) -> QCoro::Task<void> {
    applied = items;
    co_return;
  });
  const QString failure = failureText(apply, QStringLiteral("ok\nlong1\nlong2\nabc\nlong3\nlong4\nlong5"));
  EXPECT_EQ(failure,
            "Line 2: Value must be at most 3 characters\n"
            "Line 3: Value must be at most 3 characters\n"
            "Line 5: Value must be at most 3 characters");
  // One bad item stops the whole apply: the valid items are not passed on either.
  EXPECT_TRUE(applied.isEmpty());
  Asked asked;
  // The discard question is declined here, so leaving returns false and the editor stays.
  EXPECT_FALSE(run(quickEditLeave("", "long1\nlong2\nlong3\nlong4\nlong5", apply, std::nullopt, asked.ask())));
  ASSERT_EQ(asked.texts.size(), 1);
  EXPECT_TRUE(asked.texts[0].startsWith("Tip|Line 1: "));
  EXPECT_EQ(asked.texts[0].count("Line "), 3);
  EXPECT_TRUE(asked.texts[0].endsWith("Line 3: Value must be at most 3 characters\n\nDiscard the changes?"));

  // Commas separate items as line breaks do, while the leading dash, the trailing comma and the
  // quotes are dropped. The second a is a repeat, so four items remain in the order they first
  // appeared.
  failureText(apply, QStringLiteral("a, b\n- c,\n'd'\na"));
  EXPECT_EQ(applied, (QList<QString>{"a", "b", "c", "d"}));
}

TEST(QuickEdit, ValidatorMessagesAndMapIssues) {
  const auto list = listQuickEditApply(
      100, [](QList<QString>) -> QCoro::Task<void> { co_return; },
      [](const QString& item) -> std::optional<QString> {
        if (item.startsWith(u'x')) return QStringLiteral("no x");
        return std::nullopt;
      });
  EXPECT_EQ(failureText(list, QStringLiteral("a\nxb")), "Line 2: no x");

  QList<InputPair> pairs;
  const auto map = mapQuickEditApply(
      512, 2048,
      [&](QList<InputPair> got) -> QCoro::Task<void> {
        pairs = got;
        co_return;
      },
      true, {"Reserved"});
  EXPECT_EQ(failureText(map, QStringLiteral("a:b")), "Line 1: Value cannot be empty");
  // The taken name is given as Reserved, so this match ignores case.
  EXPECT_EQ(failureText(map, QStringLiteral("a: 1\nRESERVED: 2")), "RESERVED already exists");
  // Colon, equals sign and plain space each separate a key from its value. The second key repeats
  // the first in another case, and the first one wins, leaving Key with 1 and b with 3.
  EXPECT_EQ(failureText(map, QStringLiteral("Key: 1\nkey = 2\nb 3")), "(applied)");
  EXPECT_EQ(pairs, (QList<InputPair>{{"Key", "1"}, {"b", "3"}}));
}

TEST(QuickEdit, LeavingAppliesOnlyChangedText) {
  int calls = 0;
  const QuickEditApply counting = [&](QString) -> QCoro::Task<void> {
    ++calls;
    co_return;
  };
  Asked asked;
  EXPECT_TRUE(run(quickEditLeave("same", "same", counting, std::nullopt, asked.ask())));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(run(quickEditLeave("old", "new", counting, std::nullopt, asked.ask())));
  EXPECT_EQ(calls, 1);

  // The unreachable co_return makes the lambda a coroutine, so the exception travels in the task
  // and is not thrown by the call itself.
  const QuickEditApply cancelled = [](QString) -> QCoro::Task<void> { throw QuickEditCancelled(); co_return; };
  EXPECT_FALSE(run(quickEditLeave("old", "new", cancelled, std::nullopt, asked.ask())));
  EXPECT_TRUE(asked.texts.isEmpty());  // no dialog

  const QuickEditApply yamlError = [](QString) -> QCoro::Task<void> { throw YamlFormatException("bad mapping", 2, 3); co_return; };
  asked.confirm = true;
  // The given message replaces the format error's own text in the question. Discarding is
  // confirmed, so leaving succeeds although nothing was applied.
  EXPECT_TRUE(run(quickEditLeave("old", "new", yamlError, QStringLiteral("Not a group"), asked.ask())));
  ASSERT_EQ(asked.texts.size(), 1);
  EXPECT_EQ(asked.texts[0], "Tip|Not a group\n\nDiscard the changes?");
  // Other failures show their own text even when a format message is given.
  const QuickEditApply other = [](QString) -> QCoro::Task<void> { throw MessageException("Disk full"); co_return; };
  asked.confirm = false;
  EXPECT_FALSE(run(quickEditLeave("old", "new", other, QStringLiteral("Not a group"), asked.ask())));
  EXPECT_EQ(asked.texts.back(), "Tip|Disk full\n\nDiscard the changes?");
}

TEST(QuickEdit, LeavingChangedTextAsksWhetherToSaveItFirst) {
  // Each row starts from the text old. The field leaves is the expected return value, and applied
  // lists the texts that must have reached the apply function.
  const struct {
    const char* name;
    QString edited;
    std::optional<bool> save;  // the answer to "Save the changes?"
    bool applyFails;
    bool leaves;
    int asked;  // times "Save the changes?" was asked
    QList<QString> applied;
  } cases[] = {
      {"unchanged text leaves unasked", "old", std::nullopt, false, true, 0, {}},
      {"a dismissed question stays", "new", std::nullopt, false, false, 1, {}},
      {"Cancel drops the changes", "new", false, false, true, 1, {}},
      {"Confirm applies", "new", true, false, true, 1, {"new"}},
      {"Confirm with a failing apply asks on", "new", true, true, false, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QList<QString> applied;
    const QuickEditApply apply = [&](QString text) -> QCoro::Task<void> {
      // Thrown before the text is recorded, so a failing apply leaves the list empty, as its row
      // expects.
      if (c.applyFails) throw MessageException("Line 1: bad");
      applied << text;
      co_return;
    };
    int asked = 0;
    const QuickEditSaveAsk saveAsk = [&]() -> QCoro::Task<std::optional<bool>> {
      ++asked;
      co_return c.save;
    };
    Asked discard;  // declines
    EXPECT_EQ(run(quickEditAskAndLeave("old", c.edited, apply, std::nullopt, saveAsk, discard.ask())), c.leaves);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(applied, c.applied);
    // The discard question follows only a failed apply. Choosing Cancel at the save question has
    // already settled that the changes go, so it is not asked there.
    EXPECT_EQ(discard.texts.size(), c.applyFails ? 1 : 0);
  }
}

}  // namespace
}  // namespace ov
