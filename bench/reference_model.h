/* The plain C forward model that the benchmarks measure against: the same
   loops, with the C library's expf. */
#ifndef REFERENCE_MODEL_H
#define REFERENCE_MODEL_H
#ifdef __cplusplus
extern "C" {
#endif
void ref_ym10(void);
void ref_appres(const float *rho, const float *thk, int nl, const float *ab, float *rhoa, int nab);
#ifdef __cplusplus
}
#endif
#endif
