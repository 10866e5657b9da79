/* The yardstick for whole runs: the same dialogue and computation as a plain
   C program, with scanf, the C library's expf and fprintf.  Not shipped. */
#include <stdio.h>

#include "reference_model.h"

static const float ab[32] = {1.0f,    1.3f,    1.8f,    2.4f,    3.2f,    4.2f,    5.6f,    7.5f,
                             10.0f,   13.0f,   18.0f,   24.0f,   32.0f,   42.0f,   56.0f,   75.0f,
                             100.0f,  130.0f,  180.0f,  240.0f,  320.0f,  420.0f,  560.0f,  750.0f,
                             1000.0f, 1300.0f, 1800.0f, 2400.0f, 3200.0f, 4200.0f, 5600.0f, 7500.0f};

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
  ref_appres(rho, thk, nl, ab, rhoa, 32);
  for (int k = 0; k < 32; ++k) fprintf(f, "%12.5f%12.5f\n", ab[k], rhoa[k]);
  return fclose(f) == 0 ? 0 : 2;
}
