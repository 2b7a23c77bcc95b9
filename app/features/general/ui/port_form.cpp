#include "app/features/general/ui/port_form.h"

#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef portForm() { return tk::SizedBox::shrink(); }

}  // namespace ov
