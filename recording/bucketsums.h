// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/summary.h"

// The vector code that sums one whole level-0 bucket of a Summary with all
// its values taken as finite: what lets building a summary keep up with
// reading the file.
namespace BucketSums {

// Offsets inside one value position's statistics, and how many there are.
enum Stat { Min = 0, Max = 1, Sum = 2, SumSquares = 3, Count = 4, PerValue = 5 };
// As many as a recording file holds; wider records are summed value by
// value.
constexpr int kMaxValues = 8;
// The most pairs whose products are summed together with the values.
constexpr int kMaxPairs = 2;

// Sums Summary::kBaseRecords records of a time and values, each value less
// its shift, with the products of the first pairs, into stats as the summary
// lays them out: min, max, sum, sum of squares and count per value, then a
// sum of products and its count per pair. Counts are all the records.
using Function = void (*)(const double* records, const double* shifts, const Summary::Pair* pairs, double* stats);

// Null when values or pairs are more than the above, or lanes is not 2 or 4
// (doubles per vector).
Function function(int values, int pairs, int lanes);
// The most lanes this processor sums at once: 4 with AVX2, else 2.
int widestLanes();

} // namespace BucketSums
