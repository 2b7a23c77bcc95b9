#pragma once

// The segments live with the page's logic; views name them from here too.
#include "app/features/connection/requests_segment.h"
