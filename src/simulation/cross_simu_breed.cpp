// Loci and recombination fractions, meiosis, breeding along the cross path
// and the numbering of the observations. Every meiosis draw comes from the
// global seed in a fixed count and order, so runs are repeatable.
#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "simulation/cross_simu.h"
#include "simulation/simu_shared.h"

void cross_simu::init_cross() {
    simu_shared::place_loci(_mk_num, _itvl_dst, _QTL_chr, _QTL_itvl, _QTL_dst, _rf, _QTL_locus);

    _P1.assign(static_cast<std::size_t>(_chr_num), chromosome());
    _P2 = _P1;
    _F1 = _P1;
    for (long c = 0; c < _chr_num; ++c) {
        const std::size_t L = _rf[c].size() + 1;
        _P1[c].assign(2, haplotype(L, 0));
        _P2[c].assign(2, haplotype(L, 1));
        _F1[c] = {haplotype(L, 0), haplotype(L, 1)};
    }
}

cross_simu::haplotype cross_simu::pick_one_chs(const chromosome& pair, long c, bool no_co) const {
    haplotype out;
    simu_shared::pick_one_chs(pair, _rf[c], no_co, out);
    return out;
}

void cross_simu::cross(const genome& parent1, const genome& parent2, std::vector<genome>& out, long n) const {
    out.assign(static_cast<std::size_t>(n > 0 ? n : 0), genome());
    for (genome& g : out) {
        g.resize(parent1.size());
        for (std::size_t c = 0; c < parent1.size(); ++c) {
            g[c].resize(2);
            g[c][0] = pick_one_chs(parent1[c], static_cast<long>(c), _no_co_1);
            g[c][1] = pick_one_chs(parent2[c], static_cast<long>(c), _no_co_2);
        }
    }
}

void cross_simu::DoubleHaploid(const genome& parent, std::vector<genome>& out, long n) const {
    out.assign(static_cast<std::size_t>(n > 0 ? n : 0), genome());
    for (genome& g : out) {
        g.resize(parent.size());
        for (std::size_t c = 0; c < parent.size(); ++c) {
            g[c].resize(2);
            g[c][0] = pick_one_chs(parent[c], static_cast<long>(c), false);
            g[c][1] = g[c][0];
        }
    }
}

void cross_simu::GiveBirth(const genome& parent1, const genome& parent2, long code, std::vector<genome>& out,
                           long n, genome& keep1, genome& keep2) const {
    if (code == -1) {
        DoubleHaploid(parent1, out, n);
    } else {
        cross(parent1, parent2, out, n);
    }
    // Copies made last: keep1 or keep2 may be the very parent passed in.
    if (&keep1 != &parent1) keep1 = parent1;
    if (&keep2 != &parent2) keep2 = parent2;
}

void cross_simu::OutBreed(const std::vector<genome>& lines, long n, std::vector<std::string>& names) {
    long seed = -25051949;
    const long L = static_cast<long>(lines.size());
    if (L <= n) n = L - 1;
    names.clear();
    std::vector<long> partners;
    for (long i = 0; i + 1 < L; ++i) {
        partners.clear();
        const long want = n < L - 1 - i ? n : L - 1 - i;
        while (static_cast<long>(partners.size()) < want) {
            const long j = static_cast<long>(L * StatFunc::ran1(seed));
            if (j <= i) continue;
            bool seen = false;
            for (long p : partners) seen = seen || p == j;
            if (seen) continue;
            partners.push_back(j);
            genome g(lines[i].size());
            for (std::size_t c = 0; c < g.size(); ++c) {
                g[c].resize(2);
                g[c][0] = pick_one_chs(lines[i][c], static_cast<long>(c), _no_co_1);
                g[c][1] = pick_one_chs(lines[j][c], static_cast<long>(c), _no_co_2);
            }
            _popu.push_back(std::move(g));
            names.push_back(std::to_string(i + 1) + "x" + std::to_string(j + 1));
        }
    }
}

void cross_simu::breed_generation(long g, const std::vector<genome>& parents, std::vector<genome>& out,
                                  genome& mother, genome& father) const {
    const long code = _gen_code[g];
    const long n = _progeny_num[g];
    out.clear();
    if (g == 0) {
        switch (code) {
            case -1: GiveBirth(_F1, _F1, -1, out, n, mother, father); break;
            case 0:
            case 10: GiveBirth(_F1, _F1, 0, out, n, mother, father); break;
            case 1:
            case 3: GiveBirth(_P1, _F1, code, out, n, mother, father); break;
            case 2:
            case 4: GiveBirth(_F1, _P2, code, out, n, mother, father); break;
            default: break;
        }
        return;
    }
    // Each mating's offspring are appended. Which genomes mated last is noted
    // and copied once the generation is bred: the recorded parents that B3 and
    // B4 read stay those of before the generation, as they would if every
    // mating recorded its own.
    long first = -1, second = -1;  // -2 P1, -3 P2, -4 the recorded parent, else a parent of the list
    std::vector<genome> kids;
    for (std::size_t j = 0; j < parents.size(); ++j) {
        const genome& x = parents[j];
        const long i = static_cast<long>(j);
        switch (code) {
            case -1: DoubleHaploid(x, kids, n); first = second = i; break;
            case 0:
            case 10: cross(x, x, kids, n); first = second = i; break;
            case 1: cross(_P1, x, kids, n); first = -2; second = i; break;
            case 2: cross(x, _P2, kids, n); first = i; second = -3; break;
            case 3: cross(mother, x, kids, n); first = -4; second = i; break;
            case 4: cross(x, father, kids, n); first = i; second = -4; break;
            default: return;  // no breeding rule (the intercross): nothing
        }
        for (genome& k : kids) out.push_back(std::move(k));
    }
    if (parents.empty()) return;
    auto record = [&](long who, genome& to) {
        if (who == -2) to = _P1;
        if (who == -3) to = _P2;
        if (who >= 0) to = parents[static_cast<std::size_t>(who)];
    };
    record(first, mother);
    record(second, father);
}

void cross_simu::gnrt_popu() {
    _popu.clear();
    const long G = static_cast<long>(_gen_code.size());
    if (G == 1 && (_gen_code[0] == 0 || _gen_code[0] == 10)) {
        cross(_F1, _F1, _popu, _progeny_num[0]);
        _geno_lines = _popu;
        return;
    }
    // Any other path, generation by generation: every individual of the last
    // generation gives that generation's progeny number of offspring.
    std::vector<genome> parents;
    genome last_mother = _F1, last_father = _F1;
    for (long g = 0; g < G; ++g) {
        if (_gen_code[g] == 5) {
            // The intercross of the lines bred so far; the lines stay the
            // genotyped ones when it is the last step.
            if (g == 0) throw "The cross information can not begin with the intercross \"I\"!";
            _popu.clear();
            OutBreed(parents, _progeny_num[g], _indi_name);
            if (g + 1 == G) _geno_lines = parents;
        } else {
            breed_generation(g, parents, _popu, last_mother, last_father);
        }
        if (g + 1 < G) parents.swap(_popu);
    }
    if (_gen_code.back() != 5) _geno_lines = _popu;
}

void cross_simu::gnrt_gen_indx() {
    _popu_size = static_cast<long>(_popu.size());
    _obs_num = simu_shared::gnrt_gen_indx(_popu_size, _env_num, _rep_num, _env_is_sex, _env_indx, _rep_indx,
                                          _indi_indx);
}
