/*
 * BenchSpread.h --
 *
 *	The one way the benchmarks print a figure measured over rounds.
 */

#ifndef ORLITH_BENCH_BENCHSPREAD_H
#define ORLITH_BENCH_BENCHSPREAD_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

/* Median, minimum and maximum of v, formatted with three %f-style slots,
 * as in "median %.2f (min %.2f, max %.2f)". */
inline std::string Spread(std::vector<double> v, const char *format)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    char text[128];
    std::snprintf(text, sizeof text, format, median, v.front(), v.back());
    return text;
}

#endif
