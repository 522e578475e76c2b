// Loci and founder alleles, meiosis and the breeding of a multi-parent
// population. Every meiosis draws from the global seed in a fixed count and
// order, so runs are repeatable. Where the cross path puts offspring in front
// of those made before, they are appended in draw order and the order of the
// blocks is reversed once: the same individuals from the same draws in
// linear time.
#include <algorithm>
#include <set>
#include <string>

#include "common/StatFunc.h"
#include "simulation/cross_simu_MT.h"

namespace {

// Informativeness code 2 shares an allele at every other marker; the turn
// carries over chromosomes and simulations for the whole process.
bool code2_shared_last = false;

// The blocks of m individuals of v in reverse order, each block keeping its
// own order.
void reverse_blocks(std::vector<cross_simu_MT::genome>& v, std::size_t m) {
    // Reversing the whole vector puts the blocks in the wanted order but turns each one back to
    // front, so every block is then reversed again: with m = 2, a1 a2 b1 b2 becomes b2 b1 a2 a1,
    // then b1 b2 a1 a2. Blocks below two need no second pass, and the early return also keeps m =
    // 0 out of a loop that would never advance.
    std::reverse(v.begin(), v.end());
    if (m < 2) return;
    for (std::size_t b = 0; b + m <= v.size(); b += m) std::reverse(v.begin() + b, v.begin() + b + m);
}

// Swapping with an empty temporary gives the memory back at once, while clear() would keep the
// capacity.
void release(cross_simu_MT::genome& g) { cross_simu_MT::genome().swap(g); }

}  // namespace

void cross_simu_MT::reset_code2_toggle_for_test() { code2_shared_last = false; }

void cross_simu_MT::init_cross() {
    // Fills _locus_r and _QTL_locus, which the rest of the setup depends on: the first gives each
    // chromosome's locus count, the second tells gnrt_G1_allele which loci are QTL.
    simu_shared::place_loci(_mk_num_per_chr, _itvl_dst, _QTL_chr, _QTL_itvl, _QTL_dst, _locus_r, _QTL_locus);

    const std::size_t F = static_cast<std::size_t>(_founder_num);
    const std::size_t C = static_cast<std::size_t>(_chr_num);
    _founder_geno.assign(F, genome(C));
    _F1_geno.assign(F / 2, genome(C));
    for (std::size_t c = 0; c < C; ++c) {
        // There is one recombination fraction per interval, so a chromosome with 3 fractions has 4
        // loci.
        const haplotype empty(_locus_r[c].size() + 1, 0);
        for (genome& g : _founder_geno) g[c].assign(2, empty);
        for (genome& g : _F1_geno) g[c].assign(2, empty);
    }
    // This one stream runs through all chromosomes and loci, so the order of the two loops decides
    // which deviates a marker receives.
    long seed = -2551949;
    std::vector<long> alleles;
    for (std::size_t c = 0; c < C; ++c) {
        const std::size_t L = _locus_r[c].size() + 1;
        for (std::size_t l = 0; l < L; ++l) {
            gnrt_G1_allele(alleles, static_cast<long>(c), static_cast<long>(l), seed, _mk_informative);
            // Founders are inbred: both of their chromosomes carry the same allele at each locus.
            // The F1 can therefore be filled in directly below, without any meiosis.
            for (std::size_t f = 0; f < F; ++f) _founder_geno[f][c][0][l] = _founder_geno[f][c][1][l] = alleles[f];
            for (std::size_t k = 0; k < F / 2; ++k) {
                _F1_geno[k][c][0][l] = alleles[2 * k];
                _F1_geno[k][c][1][l] = alleles[2 * k + 1];
            }
        }
    }
    gnrt_F1();
}

// Gives each founder its allele code at one locus. P starts as the founders' own lines, and
// founders that share an allele get the same merged code. A QTL locus takes its codes from the
// allele classes and draws nothing; a marker follows the informativeness code, and one without a
// branch below keeps the plain line numbers.
void cross_simu_MT::gnrt_G1_allele(std::vector<long>& alleles, long chromosome, long locus, long& seed,
                                   long informativeness) {
    std::vector<long> P = _parent_line;
    const long n = static_cast<long>(P.size());
    alleles.assign(static_cast<std::size_t>(n), 0);
    bool is_QTL = false;
    for (long q = 0; q < _QTL_num; ++q) {
        if (_QTL_chr[q] - 1 != chromosome || _QTL_locus[q] != locus) continue;
        is_QTL = true;
        _founder_cat[q].assign(static_cast<std::size_t>(n), 0);
        const std::vector<long>& cats = _allele_cat[q];
        for (std::size_t j = 0; j < cats.size(); ++j) {
            const std::string code = std::to_string(cats[j]);
            for (long f = 0; f < n; ++f) {
                if (code.find(std::to_string(_parent_line[f])) == std::string::npos) continue;
                P[f] = cats[j];
                _founder_cat[q][f] = static_cast<long>(j);
            }
        }
    }
    if (!is_QTL) {
        auto draw = [&seed] { return StatFunc::UniformDev(0.0, 1.0, seed); };
        if (informativeness == 5) {
            draw();
        } else if (informativeness == 2) {
            // A marker that follows a shared one keeps the founders' own lines and uses no
            // deviates.
            if (code2_shared_last) {
                code2_shared_last = false;
            } else {
                // Each draw is scaled to a 1-based founder number: with 4 founders, 0.6 gives 2.4,
                // cut to 2, hence founder 3. The second founder is redrawn until its line differs,
                // as founders may have the same line, so at least two distinct lines are needed.
                long a = static_cast<long>(n * draw()) + 1;
                long b = static_cast<long>(n * draw()) + 1;
                while (P[a - 1] == P[b - 1]) b = static_cast<long>(n * draw()) + 1;
                if (a > b) std::swap(a, b);
                // The digits of a shared allele are the lines that share it.
                const long la = P[a - 1], lb = P[b - 1];
                long scale = 1;
                for (long x = lb; x > 0; x /= 10) scale *= 10;
                const long shared = la * scale + lb;
                for (long f = 0; f < n; ++f) {
                    if (P[f] == la || P[f] == lb) P[f] = shared;
                }
                code2_shared_last = true;
            }
        } else if (informativeness == 3 || informativeness == 4) {
            // The set removes repeated lines and sorts the rest, so the digits of a merged code
            // rise from left to right.
            const std::set<long> distinct(_parent_line.begin(), _parent_line.end());
            const std::vector<long> D(distinct.begin(), distinct.end());
            const long L = static_cast<long>(D.size());
            std::vector<std::vector<long>> groups;
            for (bool accepted = false; !accepted;) {
                if (informativeness == 3) {
                    // Code 3 throws L lines into L groups. A line that would bring all L into one
                    // group is taken out and drawn again, so at least two alleles remain. An empty
                    // group at the end proves that some lines share an allele. Both conditions can
                    // hold only with three or more distinct lines.
                    groups.assign(static_cast<std::size_t>(L), {});
                    for (long j = 0; j < L; ++j) {
                        for (;;) {
                            std::vector<long>& g = groups[static_cast<std::size_t>(L * draw())];
                            g.push_back(D[j]);
                            if (static_cast<long>(g.size()) < L) break;
                            g.pop_back();
                        }
                    }
                    accepted = std::any_of(groups.begin(), groups.end(), [](const auto& g) { return g.empty(); });
                } else {
                    // Code 4 splits the lines into exactly two alleles by a fair coin and repeats
                    // the whole split while one side is empty. With 4 lines, 2 of the 16 splits
                    // are rejected.
                    groups.assign(2, {});
                    for (long j = 0; j < L; ++j) groups[draw() < 0.5 ? 0 : 1].push_back(D[j]);
                    accepted = !groups[0].empty() && !groups[1].empty();
                }
            }
            // Groups are matched against this copy, since P is being overwritten with merged
            // codes.
            const std::vector<long> lines = P;
            for (const std::vector<long>& g : groups) {
                if (g.empty()) continue;
                long code = 0;
                for (long line : g) code = code * 10 + line;
                for (long f = 0; f < n; ++f) {
                    if (std::find(g.begin(), g.end(), lines[f]) != g.end()) P[f] = code;
                }
            }
        }
    }
    alleles = P;
}

cross_simu_MT::haplotype cross_simu_MT::pick_one_chs(const chromosome& pair, long chr, bool no_recombination) const {
    haplotype out;
    simu_shared::pick_one_chs(pair, _locus_r[chr], no_recombination, out);
    return out;
}

// The first chromosome of each pair is a gamete of p1, the second one of p2; passing the same
// genome twice is selfing, with two independent gametes. Neither parent may be an element of dest,
// because appending can move its elements.
void cross_simu_MT::add_child(const genome& p1, const genome& p2, std::vector<genome>& dest) const {
    dest.emplace_back(p1.size());
    genome& g = dest.back();
    for (std::size_t c = 0; c < g.size(); ++c) {
        g[c].resize(2);
        simu_shared::pick_one_chs(p1[c], _locus_r[c], _no_recomb_1st, g[c][0]);
        simu_shared::pick_one_chs(p2[c], _locus_r[c], _no_recomb_2nd, g[c][1]);
    }
}

// Copying a single gamete onto both chromosomes makes the offspring homozygous at every locus. The
// no-recombination switches do not apply here.
void cross_simu_MT::add_DH(const genome& p, std::vector<genome>& dest) const {
    dest.emplace_back(p.size());
    genome& g = dest.back();
    for (std::size_t c = 0; c < g.size(); ++c) {
        g[c].resize(2);
        simu_shared::pick_one_chs(p[c], _locus_r[c], false, g[c][0]);
        g[c][1] = g[c][0];
    }
}

// The offspring list is emptied first, so the parents must not live in it. A count of zero or less
// leaves it empty, and the guard keeps a negative count from becoming a huge reserve.
void cross_simu_MT::cross(const genome& p1, const genome& p2, std::vector<genome>& offspring, long n) const {
    offspring.clear();
    offspring.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (long k = 0; k < n; ++k) add_child(p1, p2, offspring);
}

void cross_simu_MT::DoubleHaploid(const genome& p, std::vector<genome>& offspring, long n) const {
    offspring.clear();
    offspring.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (long k = 0; k < n; ++k) add_DH(p, offspring);
}

// Code -1 uses p1 alone; any other code crosses p1 with p2, so a caller selfs by passing one
// genome as both.
void cross_simu_MT::GiveBirth(const genome& p1, const genome& p2, long code, std::vector<genome>& offspring, long n,
                              genome& last1, genome& last2) const {
    if (code == -1) {
        DoubleHaploid(p1, offspring, n);
    } else {
        cross(p1, p2, offspring, n);
    }
    // Copies made last: last1 or last2 may be the very parent passed in.
    if (&last1 != &p1) last1 = p1;
    if (&last2 != &p2) last2 = p2;
}

// Each parent is mated only with later ones, so no pair occurs twice and the last parents have
// fewer mates. Four parents with two mates each give 2 + 2 + 1 = 5 offspring. The offspring are
// appended to _popu_geno, which must be a different vector from parents and start empty for names
// to match it by index.
void cross_simu_MT::OutBreed(std::vector<genome>& parents, long mates, std::vector<std::string>& names) {
    long seed = -25051949;
    names.clear();
    const long N = static_cast<long>(parents.size());
    if (N < 2) return;
    const long m = mates < N ? mates : N - 1;
    // chosen[j] == i + 1 marks j as a mate of parent i: no clearing per parent.
    std::vector<long> chosen(static_cast<std::size_t>(N), 0);
    for (long i = 0; i + 1 < N; ++i) {
        // Capping the count at the number of later parents guarantees that the rejection loop
        // below can finish.
        const long want = std::min(m, N - 1 - i);
        for (long got = 0; got < want;) {
            const long j = static_cast<long>(N * StatFunc::ran1(seed));
            if (j <= i || chosen[j] == i + 1) continue;
            chosen[j] = i + 1;
            ++got;
            add_child(parents[i], parents[j], _popu_geno);
            names.push_back(std::to_string(i + 1) + "x" + std::to_string(j + 1));
        }
    }
}

void cross_simu_MT::gnrt_F1() {
    _popu_geno.clear();
    _base_sib.clear();
    const long p0 = _progeny_num.empty() ? 0 : _progeny_num[0];
    // Sib mating starts from two sibs of the funnel's last cross: each base
    // individual gets a full sib of its own, bred from the same two parents.
    const bool sibs = !_cross_info.empty() && _cross_info[0] == 10;
    // Two inbred founders give identical F1 individuals, so plain copies serve as the base
    // population and as its sibs.
    if (_founder_num == 2) {
        for (long k = 0; k < p0; ++k) _popu_geno.push_back(_F1_geno[0]);
        if (sibs) _base_sib = _popu_geno;
        return;
    }
    if (!_init_by_intercross) {
        if (_founder_num == 4) {
            cross(_F1_geno[0], _F1_geno[1], _popu_geno, p0);
            if (sibs) cross(_F1_geno[0], _F1_geno[1], _base_sib, p0);
        } else {
            // With eight founders, individual k comes from its own pair A[k] and B[k], and its sib
            // must be bred from that same pair. Both lists are then reversed together, which keeps
            // them matched by index.
            std::vector<genome> A, B;
            cross(_F1_geno[0], _F1_geno[1], A, p0);
            cross(_F1_geno[2], _F1_geno[3], B, p0);
            _popu_geno.reserve(static_cast<std::size_t>(p0));
            if (sibs) _base_sib.reserve(static_cast<std::size_t>(p0));
            for (long k = 0; k < p0; ++k) {
                add_child(A[k], B[k], _popu_geno);
                if (sibs) add_child(A[k], B[k], _base_sib);
            }
            std::reverse(_popu_geno.begin(), _popu_geno.end());
            std::reverse(_base_sib.begin(), _base_sib.end());
        }
        return;
    }
    // Intercross start: every pair of founders, then every pair of families
    // without a founder in common, until each family descends from all.
    const int rounds = _founder_num == 4 ? 2 : 3;
    std::vector<std::vector<genome>> families, next, sib_families;
    std::vector<unsigned> labels, next_labels;  // the founders of each family, one bit each
    for (long i = 0; i + 1 < _founder_num; ++i) {
        for (long j = i + 1; j < _founder_num; ++j) {
            families.emplace_back();
            cross(_founder_geno[i], _founder_geno[j], families.back(), p0);
            labels.push_back((1u << i) | (1u << j));
        }
    }
    // The founder pairs above were round 1; each further round doubles the founders a family
    // covers, to 4 and then 8.
    for (int r = 2; r <= rounds; ++r) {
        const bool last_round = r == rounds && sibs;
        next.clear();
        next_labels.clear();
        for (std::size_t a = 0; a < families.size(); ++a) {
            for (std::size_t b = 0; b < families.size(); ++b) {
                // Disjoint labels keep a founder from entering a family twice. Both orders of a
                // and b are bred, so four founders give 6 families at the end, and eight give 28,
                // then 420, then 2520, each of p0 individuals.
                if ((labels[a] & labels[b]) != 0) continue;
                next.emplace_back();
                std::vector<genome>& fam = next.back();
                fam.reserve(families[a].size());
                std::vector<genome>* sib = nullptr;
                if (last_round) {
                    sib_families.emplace_back();
                    sib = &sib_families.back();
                    sib->reserve(families[a].size());
                }
                for (std::size_t k = 0; k < families[a].size(); ++k) {
                    add_child(families[a][k], families[b][k], fam);
                    if (sib) add_child(families[a][k], families[b][k], *sib);
                }
                std::reverse(fam.begin(), fam.end());
                if (sib) std::reverse(sib->begin(), sib->end());
                next_labels.push_back(labels[a] | labels[b]);
            }
        }
        families.swap(next);
        labels.swap(next_labels);
        next = std::vector<std::vector<genome>>();  // the previous round is no longer needed
    }
    std::size_t total = 0;
    for (const auto& fam : families) total += fam.size();
    _popu_geno.reserve(total);
    // Families are taken last to first; the sib families below are walked the same way, so
    // _base_sib[i] stays the sib of _popu_geno[i].
    for (auto fam = families.rbegin(); fam != families.rend(); ++fam) {
        for (genome& g : *fam) _popu_geno.push_back(std::move(g));
        std::vector<genome>().swap(*fam);
    }
    _base_sib.reserve(sibs ? total : 0);
    for (auto fam = sib_families.rbegin(); fam != sib_families.rend(); ++fam) {
        for (genome& g : *fam) _base_sib.push_back(std::move(g));
        std::vector<genome>().swap(*fam);
    }
}

void cross_simu_MT::gnrt_popu() {
    const std::size_t G = _cross_info.size();
    // Offspring per parent. The first generation has one each, because _progeny_num[0] already set
    // the size of the base population; generation g after it uses _progeny_num[g]. From a funnel,
    // counts of 100, 1 and 2 give 100, 100 and 200 individuals.
    long m = 1;
    std::vector<genome> sib_cur, sib_next;
    for (std::size_t g = 0; g < G; ++g) {
        _parent_geno = std::move(_popu_geno);
        _popu_geno = std::vector<genome>();
        sib_cur = std::move(sib_next);
        sib_next = std::vector<genome>();
        const long code = _cross_info[g];
        if (code == 5) {
            // For an intercross the progeny count is the number of mates per parent. It ends the
            // breeding, whatever codes follow, and leaves its parents whole in _parent_geno.
            OutBreed(_parent_geno, _progeny_num[g], _indi_name);
            return;
        }
        // The first sib-mating generation mates each base individual with
        // its full sib from the funnel's last cross.
        if (code == 10 && g == 0) sib_cur = std::move(_base_sib);
        // Parent i is mated with sib_cur[i], so the lists must be equally long. Only a sib-mating
        // generation fills sib_next, so a path that turns to sib mating after selfing or doubled
        // haploids stops here.
        if (code == 10 && sib_cur.size() != _parent_geno.size()) {
            throw "Invalid cross information! cross_simu_MT::gnrt_popu";
        }
        // The parents of a generation before the last are not kept: each is
        // released once its offspring exist.
        const bool last = g + 1 == G;
        const std::size_t N = _parent_geno.size();
        const std::size_t M = static_cast<std::size_t>(m);
        _popu_geno.reserve(N * M);
        if (code == 10) sib_next.reserve(N * M);
        for (std::size_t i = 0; i < N; ++i) {
            const genome& parent = _parent_geno[i];
            if (code == -1) {
                for (long t = 0; t < m; ++t) add_DH(parent, _popu_geno);
            } else if (code == 0) {
                for (long t = 0; t < m; ++t) add_child(parent, parent, _popu_geno);
            } else if (code == 10) {
                const genome& sib = sib_cur[i];
                // Each pair breeds two equal sets, the sibs first: offspring t of one set becomes
                // the mate of offspring t of the other in the next generation. Swapping these
                // lines would change which draws each receives.
                for (long t = 0; t < m; ++t) add_child(parent, sib, sib_next);
                for (long t = 0; t < m; ++t) add_child(parent, sib, _popu_geno);
                release(sib_cur[i]);
            }
            if (!last) release(_parent_geno[i]);
        }
        // Both lists are reversed with the same block size, so individuals and their sibs keep the
        // same index.
        reverse_blocks(_popu_geno, M);
        reverse_blocks(sib_next, M);
        if (g + 1 < G) m = _progeny_num[g + 1];
    }
}

void cross_simu_MT::gnrt_gen_indx() {
    // Replaces the bound used while reading with the number really bred, so this must run after
    // gnrt_popu; malloc_obs then relies on the _obs_num set here.
    _indi_num = static_cast<long>(_popu_geno.size());
    _env_indx.clear();
    _rep_indx.clear();
    _indi_indx.clear();
    _obs_num = simu_shared::gnrt_gen_indx(_indi_num, _env_num, _rep_num, _env_is_sex, _env_indx, _rep_indx,
                                          _indi_indx);
}
