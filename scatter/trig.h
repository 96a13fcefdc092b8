// Sine and cosine in double precision from +, -, * and / alone, so that every build computes the
// same bits: the C library's sin and cos may differ between the 32- and 64-bit builds, and a
// turn drawn for a copy must not.
#pragma once

// sin(x) and cos(x) for |x| <= kTrigLimit radians, within 1 ulp of the exact value (the tests
// hold them to that against the C library). Beyond that, and for NaN, NaN.
double Sine(double x);
double Cosine(double x);

// The largest |x| taken: beyond it, reducing x by pi/2 in three parts loses accuracy.
constexpr double kTrigLimit = 0x1p20;
