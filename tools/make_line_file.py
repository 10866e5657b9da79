#!/usr/bin/env python3
"""A large multi-electrode line file for timing the readers: dipole-dipole
readings over a line of electrodes 1 m apart, as Res2DInv's general array
or the unified data format, with rhoa printed to 4 decimals; or as a
SuperSting, OhmPi, DAS-1 or PRIME file, with the value as printed rhoa
(SuperSting, DAS-1) or as R (OhmPi, PRIME).

  make_line_file.py res2dinv|bert|sting|ohmpi|das-1|prime READINGS > FILE
"""
import random
import sys


def readings(count):
    rng = random.Random(1)
    k = 0
    a = 1
    while True:
        for n in range(1, 9):
            for x in range(0, 400):
                yield (x + a, x, x + a + n * a, x + 2 * a + n * a, round(100 * (1 + 0.1 * rng.random()), 4))
                k += 1
                if k == count:
                    return
        a += 1


def sting(rows):
    out = ["Advanced Geosciences, Inc. SuperSting R8/IP  Type: 3D", "Firmware 01.32.62E",
           "Survey period Records: %d" % len(rows), "Unit: meter"]
    for k, (a, b, m, n, v) in enumerate(rows):
        places = ",".join(" %.5E, 0.00000E+00, 0.00000E+00" % x for x in (a, b, m, n))
        out.append("%d,USER,20191002,09:21:13, %.5E,0,500, %.5E,X0,%s,Cmd=DD,HV=400,Cyk=2,MTime=1.2,Gain=10,Ch=1"
                   % (k + 1, v / 100, v, places))
    return out


def ohmpi(rows):
    out = ["time,a,b,m,n,injection_duration_[ms],vmn_[mV],vmn_std_[%],iab_[mA],iab_std_[%],r_[Ohm],r_std_[%],"
           "rab_[kOhm],sp_[mV],nb_stack,vab_[V],channel_mn,injection_id,battery_voltage_tx_[V],s_samples,strategy,cmd_id"]
    for k, (a, b, m, n, v) in enumerate(rows):
        out.append("2023-01-12 14:38:01.120458,%d,%d,%d,%d,500,%s,0.2,50.0,0.05,%s,0.2,1.2,-3.1,2,12.1,1,%d,12.6,380,"
                   "constant," % (a + 1, b + 1, m + 1, n + 1, v * 50, v, k))
    return out


def das1(rows):
    top = max(max(r[:4]) for r in rows)
    out = ["! Data File written by ERTLab DACQ", "#elec_start"]
    out += ["001,%03d +%.5f +.00000 +.00000 +.00000 %03d" % (x + 1, x, x + 1) for x in range(top + 1)]
    out += ["#elec_end", "#data_start", "! ID A B M N Appres V/I Std", "! - - - - - Ohm*m Ohm Ohm"]
    for k, (a, b, m, n, v) in enumerate(rows):
        out.append("%d 001,%03d 001,%03d 001,%03d 001,%03d %+.5E %+.5E +1.00000E-03 +1.0E+00 +1.0E-03 +1.0E+02 "
                   "+1.2E+03 20150501_115434 CH 01 GN 1 +2.4E+02" % (k + 1, a + 1, b + 1, m + 1, n + 1, v, v / 100))
    return out + ["#data_end", "Run Complete"]


def prime(rows):
    out = ["# Prime: timing", "cmd_file: \tTiming line", "set_meas_type: \tres", "data:",
           "pt_line_number:\tpt_calc_res:\tpt_calc_res_error:\tpt_c1_no:\tpt_c2_no:\tpt_p1_no:\tpt_p2_no:\t"
           "pt_calc_phase_mag:\tpt_time:\tpt_error_code:"]
    for k, (a, b, m, n, v) in enumerate(rows):
        out.append("%d\t%s\t4.0\t%d\t%d\t%d\t%d\t0.150\t%.1f\t0" % (k + 1, v, a + 1, b + 1, m + 1, n + 1, k * 2.5))
    return out


INSTRUMENTS = {"sting": sting, "ohmpi": ohmpi, "das-1": das1, "prime": prime}


def main():
    kind, count = sys.argv[1], int(sys.argv[2])
    rows = list(readings(count))
    if kind == "res2dinv":
        out = ["Timing line", "1", "11", "3", "Type of measurement (0=app. resistivity,1=resistance)", "0",
               str(len(rows)), "1", "0"]
        out += ["4 %d 0 %d 0 %d 0 %d 0 %s" % r for r in rows]
        out += ["0", "0", "0", "0"]
    elif kind in INSTRUMENTS:
        out = INSTRUMENTS[kind](rows)
    else:
        top = max(max(r[:4]) for r in rows)
        out = ["%d# Number of electrodes" % (top + 1), "#x z"] + ["%d 0" % x for x in range(top + 1)]
        out += ["%d# Number of data" % len(rows), "#a b m n rhoa"]
        out += ["%d %d %d %d %s" % (r[0] + 1, r[1] + 1, r[2] + 1, r[3] + 1, r[4]) for r in rows]
        out += ["0"]
    sys.stdout.write("\r\n".join(out) + "\r\n")


if __name__ == "__main__":
    main()
