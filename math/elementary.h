#pragma once
// The elementary functions the show evaluates, the same bits on every
// system. The show takes sine, cosine, arc cosine, logarithm and power in
// double precision on a single-precision argument and rounds the result back
// to single precision. C libraries differ in the last bit of their double
// results, and such a bit can decide the single-precision rounding, so these
// functions do not call the C library: with IEEE additions, multiplications,
// divisions and square roots only, each returns the exact result rounded to
// the nearest double (ties to even) and that double rounded to the nearest
// float, which is what a correctly rounding C library gives (glibc's results
// on every input the show uses are checked against them by
// tests/math/libc_agreement_test.cpp).
//
// Each first evaluates in double precision with a known error bound; only
// when that leaves the float rounding in doubt (about one call in a million)
// does it evaluate again in double-double arithmetic (about 106 bits).

float roundedSin(float x);          // |x| < 2^23: argument reduction is exact up to there
float roundedCos(float x);          // |x| < 2^23
float roundedAcos(float x);         // −1 ≤ x ≤ 1; NaN outside
float roundedLog(float x);          // x > 0; −inf at 0, NaN below
float roundedPow(float x, int n);   // x^n for a whole n ≥ 0 (x^0 = 1)
