#include "toolkit/widgets/widget_state.h"

// Everything is inline; this unit keeps the header compiled on its own.
