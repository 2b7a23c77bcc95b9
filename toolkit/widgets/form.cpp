/*
 * Lets a form validate, save and reset its fields together, and rebuilds them through an inherited
 * scope. The form's build wraps its child in that scope; a field that looks up its form there
 * comes to depend on it and registers during its own build. Raising the generation is what makes
 * the scope notify its dependents. Form and field hold plain pointers to each other, so each side
 * clears the link when it leaves.
 */
#include "toolkit/widgets/form.h"

#include <algorithm>

namespace tk {

namespace {

// Hands the form to its fields; a new generation rebuilds them all (a change in one field
// can change what the others show when the form autovalidates).
class FormScope final : public InheritedWidget {
 public:
  FormScope(FormState* form, int generation, WidgetRef child)
      : InheritedWidget(std::move(child)), form(form), generation(generation) {}
  FormState* form;
  int generation;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const FormScope&>(old).generation != generation;
  }
};

}  // namespace

std::unique_ptr<StateBase> Form::createState() const { return std::make_unique<FormState>(); }

FormState* Form::maybeOf(BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<FormScope>();
  return scope ? scope->form : nullptr;
}

bool FormState::autovalidates() const {
  switch (widget().autovalidateMode) {
    case AutovalidateMode::always: return true;
    case AutovalidateMode::onUserInteraction: return _hasInteractedByUser;
    case AutovalidateMode::disabled: return false;
  }
  return false;
}

bool FormState::validate() {
  _hasInteractedByUser = true;
  forceRebuild();
  bool valid = true;
  // A copy: a validator may rebuild what registers fields.
  const std::vector<FormFieldStateBase*> fields = _fields;
  // The call stands before && so that every field runs and shows its message; the other way round
  // the loop would skip fields after the first error.
  for (FormFieldStateBase* f : fields) valid = f->validate() && valid;
  return valid;
}

void FormState::save() {
  const std::vector<FormFieldStateBase*> fields = _fields;
  for (FormFieldStateBase* f : fields) f->save();
}

void FormState::reset() {
  const std::vector<FormFieldStateBase*> fields = _fields;
  for (FormFieldStateBase* f : fields) f->reset();
  _hasInteractedByUser = false;
  fieldDidChange();
}

void FormState::fieldDidChange() {
  if (widget().onChanged) widget().onChanged();
  // Recomputed from the fields, so the flag drops again once no field counts as changed.
  _hasInteractedByUser = std::any_of(_fields.begin(), _fields.end(), [](auto* f) { return f->hasInteractedByUser(); });
  forceRebuild();
}

void FormState::forceRebuild() {
  if (mounted()) setState([this] { ++_generation; });
}

void FormState::registerField(FormFieldStateBase& field) {
  if (field._form == this) return;
  _fields.push_back(&field);
  field._form = this;
}

void FormState::unregisterField(FormFieldStateBase& field) {
  std::erase(_fields, &field);
  if (field._form == this) field._form = nullptr;
}

void FormState::dispose() {
  // A field can be disposed after its form; a null _form keeps it from calling back into this
  // object.
  for (FormFieldStateBase* f : _fields) f->_form = nullptr;
  _fields.clear();
}

WidgetRef FormState::build(BuildContext&) { return make<FormScope>(this, _generation, widget().child); }

}  // namespace tk
