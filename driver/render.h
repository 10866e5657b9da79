// The console's numbers (the result file's are vescurve/formats.h's).
#pragma once

#include "vescurve/formats.h"

namespace vescurve {

// Right-justified in 2 columns; "**" when it needs more.
void render_int2(int v, char out[2]);

}  // namespace vescurve
