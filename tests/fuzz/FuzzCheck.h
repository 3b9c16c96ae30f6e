/*
 * FuzzCheck.h --
 *
 *	CHECK for the fuzz harnesses: a condition that must hold for every
 *	input; when it fails, the line is printed and the process aborts, so
 *	libFuzzer keeps the input as a finding.
 */

#ifndef ORLITH_TESTS_FUZZCHECK_H
#define ORLITH_TESTS_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);           \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

#endif
