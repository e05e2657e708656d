// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/bucketsums.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace BucketSums {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Vectors of W doubles.
template <int W>
struct LanesOf;
template <>
struct LanesOf<2>
{
    typedef double type __attribute__((vector_size(16)));
};
template <>
struct LanesOf<4>
{
    typedef double type __attribute__((vector_size(32)));
};

// A bucket of records S doubles wide, read W doubles at a time: lcm(S, W)
// doubles are G vectors holding R whole records, so each lane always holds
// the same position of a record and gathers its sums apart from the others.
// The lanes are added up at the end, the time's left out. The products of P
// pairs are summed in the same pass.
template <int S, int W, int P>
inline __attribute__((always_inline)) void sumLanes(const double* records, const double* shifts,
                                                    const Summary::Pair* pairs, double* stats)
{
    using Vector = typename LanesOf<W>::type;
    constexpr int kDoubles = std::lcm(S, W);
    constexpr int G = kDoubles / W;
    constexpr int R = kDoubles / S;
    static_assert(Summary::kBaseRecords % R == 0, "a bucket holds whole groups of records");
    Vector min[G], max[G], sum[G], squares[G], shift[G];
    for (int g = 0; g < G; ++g) {
        for (int j = 0; j < W; ++j) {
            const int position = (g * W + j) % S;
            shift[g][j] = position == 0 ? 0.0 : shifts[position - 1];
            min[g][j] = kInf;
            max[g][j] = -kInf;
            sum[g][j] = squares[g][j] = 0;
        }
    }
    int voltage[P > 0 ? P : 1], current[P > 0 ? P : 1];
    double products[P > 0 ? P : 1][R];
    for (int p = 0; p < P; ++p) {
        voltage[p] = 1 + pairs[p].voltage;
        current[p] = 1 + pairs[p].current;
        for (int q = 0; q < R; ++q)
            products[p][q] = 0;
    }
    for (int r = 0; r < Summary::kBaseRecords; r += R) {
        const double* group = records + r * S;
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) {
            Vector x;
            std::memcpy(&x, group + g * W, sizeof x);
            min[g] = x < min[g] ? x : min[g];
            max[g] = x > max[g] ? x : max[g];
            const Vector d = x - shift[g];
            sum[g] += d;
            squares[g] += d * d;
        }
#pragma GCC unroll 8
        for (int p = 0; p < P; ++p) {
#pragma GCC unroll 8
            for (int q = 0; q < R; ++q)
                products[p][q] += group[q * S + voltage[p]] * group[q * S + current[p]];
        }
    }
    for (int k = 0; k < S - 1; ++k) {
        double* s = stats + k * PerValue;
        s[Min] = kInf;
        s[Max] = -kInf;
        s[Sum] = s[SumSquares] = 0;
        s[Count] = Summary::kBaseRecords;
    }
    for (int g = 0; g < G; ++g) {
        for (int j = 0; j < W; ++j) {
            const int position = (g * W + j) % S;
            if (position == 0)
                continue;
            double* s = stats + (position - 1) * PerValue;
            s[Min] = std::min(s[Min], double(min[g][j]));
            s[Max] = std::max(s[Max], double(max[g][j]));
            s[Sum] += sum[g][j];
            s[SumSquares] += squares[g][j];
        }
    }
    double* out = stats + (S - 1) * PerValue;
    for (int p = 0; p < P; ++p) {
        out[2 * p] = 0;
        for (int q = 0; q < R; ++q)
            out[2 * p] += products[p][q];
        out[2 * p + 1] = Summary::kBaseRecords;
    }
}

template <int S, int P>
void sumLanesSse2(const double* records, const double* shifts, const Summary::Pair* pairs, double* stats)
{
    sumLanes<S, 2, P>(records, shifts, pairs, stats);
}

// Only where widestLanes() says the processor has AVX2.
template <int S, int P>
__attribute__((target("avx2"))) void sumLanesAvx2(const double* records, const double* shifts,
                                                  const Summary::Pair* pairs, double* stats)
{
    sumLanes<S, 4, P>(records, shifts, pairs, stats);
}

template <int S, int P>
Function ofWidth(int lanes)
{
    switch (lanes) {
    case 2: return sumLanesSse2<S, P>;
    case 4: return sumLanesAvx2<S, P>;
    default: return nullptr;
    }
}

template <int P>
Function ofValues(int values, int lanes)
{
    switch (values) {
    case 1: return ofWidth<2, P>(lanes);
    case 2: return ofWidth<3, P>(lanes);
    case 3: return ofWidth<4, P>(lanes);
    case 4: return ofWidth<5, P>(lanes);
    case 5: return ofWidth<6, P>(lanes);
    case 6: return ofWidth<7, P>(lanes);
    case 7: return ofWidth<8, P>(lanes);
    case 8: return ofWidth<9, P>(lanes);
    default: return nullptr;
    }
}

} // namespace

Function function(int values, int pairs, int lanes)
{
    switch (pairs) {
    case 0: return ofValues<0>(values, lanes);
    case 1: return ofValues<1>(values, lanes);
    case 2: return ofValues<2>(values, lanes);
    default: return nullptr;
    }
}

int widestLanes()
{
    // Asked for its features here, a summary made before main() gets the
    // right answer too.
    static const int lanes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? 4 : 2;
    }();
    return lanes;
}

} // namespace BucketSums
