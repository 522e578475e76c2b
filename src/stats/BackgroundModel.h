// The background model of one trait, shared by the marker selectors and the
// mapping engines: the trait's observations against the population mean
// columns, then the covariates, the blocks (when the population's records
// carry them and the caller built their columns) and the environments (two
// or more), each group only when in use.
#ifndef VARNEX_STATS_BACKGROUNDMODEL_H
#define VARNEX_STATS_BACKGROUNDMODEL_H

#include <functional>
#include <string>
#include <vector>

class Hend3_ST;
class mixed_model;

namespace BackgroundModel {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;  // list of columns

// The per-trait tables ([trait]) of a population and its group counts. A
// table is read only for a trait and group in use.
struct Tables {
    const std::vector<Vec>& y;
    const std::vector<Mat>& mean;
    const std::vector<Mat>& cof;
    const std::vector<Mat>& block;
    const std::vector<Mat>& env;
    long cof_num;
    long rep_num;
    long env_num;
    // Trait groups analysed jointly: group t's observations, one row per
    // trait ([t][trait][observation]). When given, the F-test engines test
    // every trait of a group jointly and y is not read.
    const std::vector<Mat>* Y = nullptr;
    // The F-test engines take the observations less their mean (each trait
    // of a group its own), so that no sum they form depends on where the
    // trait's mean lies; every background holds the mean, so the tests are
    // those of the observations themselves. The mixed models read them as
    // they are.
    bool centred = false;
    // Per trait, the line of every observation (levels from 0), where lines
    // recur across two or more environments (else empty): the mixed models
    // then count lines, not records, in the errors of their general effects
    // (mixed_model::line_levels).
    const std::vector<std::vector<long>>* line = nullptr;
};

// The levels of Tables::line from the line names of the observations, in
// order of first appearance; empty where no name appears twice.
void line_levels(const std::vector<std::string>& names, std::vector<long>& levels);

// A new F-test engine of trait t (of trait group t with b.Y) holding its
// background: a permutation engine with perm permutations when perm >= 1,
// else a plain one. The caller owns it.
Hend3_ST* F_test(const Tables& b, long t, long perm);

// The background groups of trait t in use (mean, covariates, blocks,
// environments), each handed to `take` in the order the F-test engines
// hold them.
void groups(const Tables& b, long t, const std::function<void(const Mat&)>& take);

// A new mixed model of trait t: the mean columns fixed, blocks and
// environments random (covariates are left to the caller), method (5, 1, 1).
// The caller owns it.
mixed_model* mixed(const Tables& b, long t);

// Trait t's observations and background groups without some observations:
// storage owned by the caller and reused from call to call (a refill
// allocates nothing once it has grown). An F-test engine reads its columns in
// place, so a Subset must outlive every engine built on it.
struct Subset {
    Vec y;
    Mat Y;  // a trait group's observations, one row per trait (with Tables::Y)
    Mat mean, cof, block, env;
};
// v without the rows listed in `out` (0-based, strictly increasing), into
// dst; dst's storage is reused.
void keep_rows(const Vec& v, const std::vector<long>& out, Vec& dst);
// The same in place.
void keep_rows(Vec& v, const std::vector<long>& out);
// Fills s with the groups of trait t in use (with b.Y every trait of group
// t), without the observations listed in `left_out` (0-based, strictly
// increasing).
void subset(const Tables& b, long t, const std::vector<long>& left_out, Subset& s);
// F-test engine on a subset, with the groups of the counts in b; a joint
// engine of the group's traits with b.Y.
Hend3_ST* F_test(const Tables& b, const Subset& s, long perm);
// Refills h, an engine F_test(b, s', perm) made for the same tables, with
// the subset s in place of its own data (its later columns are dropped too):
// a scan keeps one such engine per thread and, once its storage has grown,
// prepares it for each tested column without allocating a new one. The
// caller prepares it again (PrepareF_Test).
void refill(Hend3_ST& h, const Tables& b, const Subset& s);
// Mixed model of trait t without the observations in `left_out`; with
// cof_random the covariates join as a random group before the blocks (the
// SNP engines' model).
mixed_model* mixed(const Tables& b, long t, const std::vector<long>& left_out, bool cof_random);

}  // namespace BackgroundModel

#endif
