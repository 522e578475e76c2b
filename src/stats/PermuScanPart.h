// One engine's share of a permutation scan run by one team (see
// Hend3_Permu::ScanSets and ScanSetsOfParts): the sets made by make, else
// given by given (at most width columns a set), their observed F handed to
// observed, and the degrees of freedom of the last set recorded when record
// is set. With observed_p (single-trait engines only) the scan is the
// p-value form: each set's observed F and p go to observed_p, and every
// permuted order's lowest p over the sets is folded in place of its
// largest F. With prepare, the engine is prepared on the team, by one of
// its threads, before the first set of the part is made: the engines of
// later parts are prepared while the passes before them run.
#ifndef VARNEX_STATS_PERMUSCANPART_H
#define VARNEX_STATS_PERMUSCANPART_H

#include <functional>
#include <vector>

template <class Engine>
struct PermuScanPart {
    Engine* engine = nullptr;
    long total = 0;
    const std::function<void(long, std::vector<std::vector<double>>&)>* make = nullptr;
    const std::function<long(long, const double**)>* given = nullptr;
    long width = 1;
    const std::function<void(long, double)>* observed = nullptr;
    bool record = false;
    const std::function<void(long, double, double)>* observed_p = nullptr;
    const std::function<void()>* prepare = nullptr;
};

#endif
