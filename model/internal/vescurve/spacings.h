/* The sounding program's 32 half-spacings AB/2 (vescurve::spacings in
   model.h) for the plain C yardstick in bench/, which cannot read C++; the
   model's tests check at compile time that the two tables are one. */
#ifndef VESCURVE_SPACINGS_H
#define VESCURVE_SPACINGS_H

#define VESCURVE_NAB 32
#define VESCURVE_SPACINGS                                                                   \
  1.0f, 1.3f, 1.8f, 2.4f, 3.2f, 4.2f, 5.6f, 7.5f, 10.0f, 13.0f, 18.0f, 24.0f, 32.0f, 42.0f, \
      56.0f, 75.0f, 100.0f, 130.0f, 180.0f, 240.0f, 320.0f, 420.0f, 560.0f, 750.0f,         \
      1000.0f, 1300.0f, 1800.0f, 2400.0f, 3200.0f, 4200.0f, 5600.0f, 7500.0f

#endif
