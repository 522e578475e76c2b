// One generation of a two-parent breeding path for two linked loci (a
// locus A/a and a marker B/b at recombination fraction r), in the ten
// two-locus states of unordered haplotype pairs: AB/AB, AB/Ab, Ab/Ab, AB/aB,
// AB/ab, Ab/aB, Ab/ab, aB/aB, aB/ab, ab/ab. The F1 is AB/ab (state 4).
// Shared by the cross designs' genotype probabilities and the linkage-map
// builder's pair probabilities.
#ifndef VARNEX_COMMON_TWOLOCUS_H
#define VARNEX_COMMON_TWOLOCUS_H

#include <array>

namespace TwoLocus {

constexpr int kStates = 10;
using State = std::array<double, kStates>;
// Offspring state distribution of every parent state (rows parent, columns
// offspring).
using Step = std::array<State, kStates>;

// The generation steps of a path.
enum : long { kSelf = 0, kBackcross1 = 1, kBackcross2 = 2, kDoubledHaploid = -1 };

// The step of `code` at r; all zero for a code that is no step.
void step_matrix(long code, double r, Step& M);

// x becomes the state distribution one step later: x M.
void advance(State& x, const Step& M);

}  // namespace TwoLocus

#endif
