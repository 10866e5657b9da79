/*
 * Fills exactly two characters, with no terminator: 7 gives " 7", -3 gives "-3" and 100 gives
 * "**".
 */
#include "render.h"

namespace vescurve {

void render_int2(int v, char out[2]) {
  if (v > 99 || v < -9) {
    out[0] = out[1] = '*';
  } else if (v >= 10) {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
  } else {
    out[0] = v < 0 ? '-' : ' ';
    out[1] = static_cast<char>('0' + (v < 0 ? -v : v));
  }
}

}  // namespace vescurve
