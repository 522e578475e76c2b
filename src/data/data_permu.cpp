// Permutation orders of one trait's observations, stratified by environment.
#include "data/data.h"

void data::GenertPermuSeq(long, std::vector<std::vector<long>>&, long) const {
    throw "Permutation orders are not available yet! data::GenertPermuSeq";
}
