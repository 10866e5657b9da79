/* The yardstick for whole runs: the same dialogue and computation as a plain
   C program, with scanf, the C library's expf and fprintf.  Not shipped. */
#include <stdio.h>

#include "reference_model.h"
#include "vescurve/spacings.h"

static const float ab[VESCURVE_NAB] = {VESCURVE_SPACINGS};

int main(void) {
  int nl = 0;
  float rho[100] = {0}, thk[100] = {0}, rhoa[100];
  char fname[26] = {0};
  printf(" How many layers? \n");
  if (scanf("%d", &nl) != 1 || nl < 1 || nl > 100) return 2;
  for (int i = 1; i < nl; ++i) {
    printf(" Res. layer #%2d\n", i);
    if (scanf("%f", &rho[i - 1]) != 1) return 2;
    printf(" Thick. layer #%2d\n", i);
    if (scanf("%f", &thk[i - 1]) != 1) return 2;
  }
  printf(" Res. basement \n");
  if (scanf("%f", &rho[nl - 1]) != 1) return 2;
  printf(" Output in File:\n");
  if (scanf("%25s", fname) != 1) return 2;
  FILE *f = fopen(fname, "w");
  if (!f) return 2;
  ref_ym10();
  ref_appres(rho, thk, nl, ab, rhoa, VESCURVE_NAB);
  for (int k = 0; k < VESCURVE_NAB; ++k) fprintf(f, "%12.5f%12.5f\n", ab[k], rhoa[k]);
  return fclose(f) == 0 ? 0 : 2;
}
