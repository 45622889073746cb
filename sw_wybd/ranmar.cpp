// The RANMAR generator with its standard constants.
#include "ranmar.h"

// Two seeds fill a table of 97 fractions of 24 bits each. Every draw subtracts one entry from
// another, then a second running value, wrapping below zero. ranmar_init must succeed first: the
// zero indices of a fresh state would step below the table.
int ranmar_init(ranmar_state* state, int firstSeed, int secondSeed) {
    if (firstSeed < 0 || firstSeed > kRanmarFirstSeedMax || secondSeed < 0 || secondSeed > kRanmarSecondSeedMax)
        return -1;
    // Seeds 1802 and 9373 give i, j, k, l = 12, 34, 56, 78.
    int i = (firstSeed / 177) % 177 + 2;
    int j = firstSeed % 177 + 2;
    int k = (secondSeed / 169) % 178 + 1;
    int l = secondSeed % 169;
    for (int ii = 1; ii <= 97; ++ii) {
        double s = 0.0;
        double t = 0.5;
        for (int jj = 1; jj <= 24; ++jj) {
            const int m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32) s += t;
            t *= 0.5;
        }
        state->u[ii] = s;
    }
    state->c = 362436.0 / 16777216.0;
    state->cd = 7654321.0 / 16777216.0;
    state->cm = 16777213.0 / 16777216.0;
    state->i97 = 97;
    state->j97 = 33;
    return 0;
}

double ranmar_next(ranmar_state* state) {
    double uni = state->u[state->i97] - state->u[state->j97];
    if (uni < 0.0) uni += 1.0;
    // Stored before c is subtracted, so c never enters the table.
    state->u[state->i97] = uni;
    if (--state->i97 == 0) state->i97 = 97;
    if (--state->j97 == 0) state->j97 = 97;
    state->c -= state->cd;
    if (state->c < 0.0) state->c += state->cm;
    uni -= state->c;
    if (uni < 0.0) uni += 1.0;
    return uni;
}
