/*
 * Checks how a Form and its integer fields validate, save and reset together. The fixture's fields
 * write their error and saved value into maps, and its pump() puts them in a Form reached through
 * a global key. Tests edit values through the field state, pump, and then read the maps. That pump
 * matters: an error is recorded when a field builds, not when its value changes.
 */
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/form.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// Forms of integer fields that must be positive; each field's last shown error is recorded.
class FormFixture : public ::testing::Test {
 protected:
  // The name serves as widget key, which state() looks up, and as map key. The validator returns
  // nothing for a good value, so 1 passes while 0 and -3 give "positive".
  std::shared_ptr<FormField<int>> field(const QString& name, int initial, AutovalidateMode mode = AutovalidateMode::disabled) {
    auto f = make<FormField<int>>(valueKey(name));
    f->initialValue = initial;
    f->autovalidateMode = mode;
    f->validator = [](const int& v) { return v > 0 ? std::nullopt : std::optional<QString>(QStringLiteral("positive")); };
    f->onSaved = [this, name](const int& v) { saved[name] = v; };
    f->builder = [this, name](FormFieldState<int>& s) -> WidgetRef {
      shown[name] = s.errorText();
      return make<SizedBox>(10.0, 10.0);
    };
    return f;
  }
  // The form always carries the same key, so pumping again updates the form already mounted and
  // keeps the state of fields that remain.
  void pump(std::vector<WidgetRef> fields, AutovalidateMode mode = AutovalidateMode::disabled) {
    auto form = make<Form>(make<Column>(std::move(fields)), formKey);
    form->autovalidateMode = mode;
    form->onChanged = [this] { ++changes; };
    tester.pumpWidget(form);
  }
  // A form must be mounted, since the state is dereferenced directly; state() likewise needs a
  // field of that name in the tree.
  FormState& form() { return *formKey->currentState<FormState>(); }
  FormFieldState<int>& state(const QString& name) {
    return *dynamic_cast<FormFieldState<int>*>(tester.findByKey(valueKey(name))->stateBase());
  }
  // Whether a field shows an error now.
  bool showsError(const QString& name) { return shown[name].has_value(); }

  GlobalKeyRef formKey = makeGlobalKey();
  // Entries stay after their field is gone; only clear() removes them.
  std::map<QString, std::optional<QString>> shown;
  std::map<QString, int> saved;
  int changes = 0;
  // Declared last so that it is destroyed first, while the maps and counter its widgets' callbacks
  // write to still exist.
  ViewTester tester{QSizeF(100, 100)};
};

}  // namespace

TEST_F(FormFixture, ValidateAsksEveryFieldAndShowsEachMessage) {
  pump({field("a", 1), field("b", 0), field("c", -3)});
  EXPECT_FALSE(showsError("b")) << "nothing validates before the form is asked";
  // Validation does not stop at the first failure: b fails, and c after it must show its message
  // too.
  EXPECT_FALSE(form().validate());
  tester.pump();
  EXPECT_FALSE(showsError("a"));
  EXPECT_EQ(shown["b"], QStringLiteral("positive"));
  EXPECT_EQ(shown["c"], QStringLiteral("positive"));
  state("b").didChange(4);
  state("c").didChange(2);
  tester.pump();
  EXPECT_TRUE(form().validate());
  tester.pump();
  EXPECT_FALSE(showsError("b"));
  EXPECT_FALSE(showsError("c"));
  // Only the two didChange() calls count; validating is no change.
  EXPECT_EQ(changes, 2);
}

TEST_F(FormFixture, AutovalidateModesOfFormAndField) {
  struct Case {
    const char* name;
    AutovalidateMode formMode, fieldMode;
    bool atFirstBuild, afterAnEdit;
  };
  using M = AutovalidateMode;
  for (const Case& c : {Case{"disabled", M::disabled, M::disabled, false, false},
                        Case{"form always", M::always, M::disabled, true, true},
                        Case{"field always", M::disabled, M::always, true, true},
                        Case{"form on interaction", M::onUserInteraction, M::disabled, false, true},
                        Case{"field on interaction", M::disabled, M::onUserInteraction, false, true}}) {
    SCOPED_TRACE(c.name);
    shown.clear();
    // Replacing the whole tree drops the previous row's form, so neither field values nor the
    // record of an edit carry over.
    tester.pumpWidget(make<SizedBox>(1.0, 1.0));
    // The edited field stays invalid; its sibling is invalid and untouched.
    pump({field("edited", 0, c.fieldMode), field("other", 0, c.fieldMode)}, c.formMode);
    EXPECT_EQ(showsError("edited"), c.atFirstBuild);
    // -1 is as invalid as 0, so whether the error shows depends on the modes alone.
    state("edited").didChange(-1);
    tester.pump();
    EXPECT_EQ(showsError("edited"), c.afterAnEdit);
    // The form's own mode validates every field once one has been edited; a field's mode only itself.
    const bool sibling = c.formMode != M::disabled ? c.afterAnEdit : c.fieldMode == M::always;
    // With on interaction set on the form, editing one field makes the sibling show its error; set
    // on the fields, the untouched sibling stays quiet.
    EXPECT_EQ(showsError("other"), sibling);
  }
}

TEST_F(FormFixture, SaveHandsEachValueOnAndResetRestoresTheInitialOnes) {
  pump({field("a", 3), field("b", 0)}, AutovalidateMode::onUserInteraction);
  state("a").didChange(7);
  state("b").didChange(-2);
  tester.pump();
  EXPECT_TRUE(showsError("b"));
  form().save();
  // Saving does not depend on validity: b hands on -2 although it shows an error.
  EXPECT_EQ(saved, (std::map<QString, int>{{"a", 7}, {"b", -2}}));
  form().reset();
  tester.pump();
  EXPECT_EQ(state("a").value(), 3);
  EXPECT_EQ(state("b").value(), 0);
  // Reset forgets the interaction too, so the invalid initial value shows no message.
  EXPECT_FALSE(showsError("b"));
  EXPECT_FALSE(state("b").hasInteractedByUser());
}

TEST_F(FormFixture, RemovedFieldsLeaveTheForm) {
  pump({field("a", 1), field("b", 0)});
  pump({field("a", 1)});
  EXPECT_TRUE(form().validate()) << "the invalid field that went is not asked";
  form().save();
  EXPECT_EQ(saved.count("b"), 0u);
  // Form and fields going in one frame touch nothing gone.
  tester.pumpWidget(make<SizedBox>(1.0, 1.0));
  // The new field starts from 0. Had the old state of "a" survived, it would still hold 1 and the
  // form would validate.
  pump({field("a", 0)});
  EXPECT_FALSE(form().validate());
}
