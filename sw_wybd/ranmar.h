// The RANMAR generator of Marsaglia and Zaman in the published form of
// F. James: uniform numbers in [0, 1), each a multiple of 2^-24, so that
// every host computes exactly the same sequence from the same two seeds.
#pragma once

struct ranmar_state {
    double u[98] = {};  // u[1] .. u[97]
    double c = 0, cd = 0, cm = 0;
    int i97 = 0, j97 = 0;
};

inline constexpr int kRanmarFirstSeedMax = 31328;
inline constexpr int kRanmarSecondSeedMax = 30081;

// 0, or -1 (the state untouched) when a seed lies outside 0..31328 or 0..30081.
int ranmar_init(ranmar_state* state, int firstSeed, int secondSeed);
double ranmar_next(ranmar_state* state);
