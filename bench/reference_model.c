/* The plain C forward model that the benchmarks measure against. */
#include <math.h>
#include <string.h>

#include "reference_model.h"

/* Computes apparent resistivity curves by a digital linear filter, one double-precision weighted
   sum a spacing. ref_ym10 loads the filter into the static ref_fltr, and ref_appres reads it
   there, calling kernel once for each coefficient. ref_ym10 must run first: until then nc is 0,
   the sum is empty and the curve comes out as zeros. */
static struct {
  int nc;
  float ratio, shift;
  float coef[141];
} ref_fltr;

static const unsigned fd[70] = {
    0xB7BAA0C2, 0x3856AF77, 0xB88B9E48, 0x38B59932,
    0xB8EC3378, 0x39199C5A, 0xB947CC51, 0x3981EFBE,
    0xB9A9016B, 0x39DBD25F, 0xBA0EF56B, 0x3A39F174,
    0xBA71DA29, 0x3A9D4931, 0xBACC940C, 0x3B050B95,
    0xBB2D0C8C, 0x3B6114BE, 0xBB926104, 0x3BBE6453,
    0xBBF7A376, 0x3C210C8A, 0xBC51790D, 0x3C883A76,
    0xBCB13071, 0x3CE67755, 0xBD15E192, 0x3D42F277,
    0xBD7D9049, 0x3DA4E70E, 0xBDD67C62, 0x3E0B7D5A,
    0xBE356F34, 0x3E6BFF50, 0xBE997E09, 0x3EC7AF67,
    0xBF01EC3A, 0x3F2928E0, 0xBF5C81FD, 0x3F900F4B,
    0xBFBCF502, 0x3FF87CB5, 0xC020C10B, 0x403C2517,
    0xC0125184, 0xBF36AFE0, 0x4084C5A2, 0xC0144913,
    0xBFD7E729, 0xBEA4B620, 0x3F308BE3, 0x3F3106B3,
    0x3F0AC32D, 0x3EA4FAB0, 0x3E42E7F4, 0x3DCC3C55,
    0x3D5D7144, 0x3CDE1475, 0x3C694BEA, 0x3BE62A16,
    0x3B6EC976, 0x3AEA2570, 0x3A71A76E, 0x39EC7501,
    0x39737654, 0x38EE18D7, 0x3874D934, 0x37EF7880,
    0x377611B8, 0x37734D50,
};

void ref_ym10(void) {
  ref_fltr.nc = 70;
  { unsigned r = 0x3FA12478u, s = 0x414AA0A3u; memcpy(&ref_fltr.ratio, &r, 4); memcpy(&ref_fltr.shift, &s, 4); }
  for (int l = 0; l < ref_fltr.nc; ++l) memcpy(&ref_fltr.coef[l], &fd[l], 4);
}

static double kernel(const float *rho, const float *thk, int nl, float u) {
  /* Starts at the basement and folds in one layer at a time going up. For rho {10, 100}, a large u
     makes e vanish and t = 10, while u near 0 gives w = -90/110 and t = 100. */
  double t = rho[nl - 1];
  for (int k = nl - 2; k >= 0; --k) {
    double r = rho[k];
    double w = (r - t) / (r + t);
    double e = expf(-((thk[k] + thk[k]) * u));
    double h = e * w;
    t = ((1.0 - h) * r) / (1.0 + h);
  }
  return t;
}

void ref_appres(const float *rho, const float *thk, int nl, const float *ab, float *rhoa, int nab) {
  for (int i = 0; i < nab; ++i) {
    double s = 0.0;
    /* Restarted for each spacing, since the inner loop divides u by ratio after each kernel call. */
    float u = expf(ref_fltr.shift) / ab[i];
    for (int l = 0; l < ref_fltr.nc; ++l) {
      double t = kernel(rho, thk, nl, u);
      u = u / ref_fltr.ratio;
      s = ref_fltr.coef[l] * t + s;
    }
    rhoa[i] = (float)s;
  }
}
