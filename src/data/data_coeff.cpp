// QTL and marker coefficients of two-parent populations. xA and xD are the
// innermost loop of every interval scan and are called from several threads:
// every working value lives on the stack, the only writes go to the caller's
// output, and nothing is allocated per call once the caller's vector has its
// capacity.
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "common/CommFunc.h"
#include "common/GenetFunc.h"
#include "common/OmpGuard.h"
#include "data/data.h"

namespace {

using Mat3 = data::Mat3;

// P = P * H, summing over k in ascending order.
inline void right_multiply(Mat3& P, const Mat3& H) {
    Mat3 out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += P[i][k] * H[k][j];
            out[i][j] = s;
        }
    }
    P = out;
}

inline bool is_sex_chromosome(const std::string& name) {
    return name == "x" || name == "X" || name == "z" || name == "Z";
}

}  // namespace

void data::restrict_by_code(Vec3& v, char code) const {
    const std::size_t n = _mk_codon.size();
    if (n >= 1 && code == _mk_codon[0]) {
        v[1] = v[2] = 0.0;
    } else if (n >= 2 && code == _mk_codon[1]) {
        v[0] = v[1] = 0.0;
    } else if (n >= 3 && code == _mk_codon[2]) {
        v[0] = v[2] = 0.0;
    } else if (n >= 4 && code == _mk_codon[3]) {
        v[2] = 0.0;
    } else if (n >= 5 && code == _mk_codon[4]) {
        v[0] = 0.0;
    }
}

void data::side_likelihood(Vec3& v, long indi, long chr, long mk, double r, char code, bool rightward) const {
    const std::vector<char>& row = _geno[chr][indi];
    const std::vector<double>& dst = _M_dst[chr];
    const long n = _mk_num_per_LG[chr];
    const std::size_t ncode = _mk_codon.size();
    const char p1 = ncode >= 1 ? _mk_codon[0] : '\0';
    const char p2 = ncode >= 2 ? _mk_codon[1] : '\0';
    const bool has_f1 = ncode >= 3;
    const char f1 = has_f1 ? _mk_codon[2] : '\0';

    Mat3 P{};
    Mat3 H;
    bool any = false;
    double rk = r;
    for (long k = mk; rightward ? k < n : k >= 0; k += rightward ? 1 : -1) {
        const char c = row[k];
        if (any) rk = GenetFunc::r(rightward ? dst[k] : dst[k + 1]);
        calcu_H3(H, rk, c);
        if (any) {
            right_multiply(P, H);
        } else {
            P = H;
            any = true;
        }
        if (c == p1 || c == p2 || (has_f1 && c == f1)) break;
    }
    if (any) {
        for (int i = 0; i < 3; ++i) v[i] = P[i][0] + P[i][1] + P[i][2];
    } else {
        v = {1.0, 1.0, 1.0};
    }
    restrict_by_code(v, code);
}

void data::marker_prior(Vec3& prior, long chr, long mk) const {
    // Class frequencies at the marker over all lines, taken by the positions
    // of the code table (P1, P2, F1; F1 absent gives 0); with no declared
    // code at the marker the design frequencies stand in.
    long count[5] = {0, 0, 0, 0, 0};
    long total = 0;
    const std::size_t ncode = _mk_codon.size() < 5 ? _mk_codon.size() : 5;
    for (const std::vector<char>& line : _geno[chr]) {
        const char c = line[mk];
        for (std::size_t i = 0; i < ncode; ++i) {
            if (_mk_codon[i] == c) {
                ++count[i];
                ++total;
                break;
            }
        }
    }
    if (total == 0) {
        for (std::size_t i = 0; i < 3; ++i) prior[i] = i < _qk.size() ? _qk[i] : 0.0;
        return;
    }
    const double sum = static_cast<double>(total);
    prior[0] = static_cast<double>(count[0]) / sum;
    prior[1] = ncode >= 3 ? static_cast<double>(count[2]) / sum : 0.0;
    prior[2] = static_cast<double>(count[1]) / sum;
}

void data::combine(Vec3& p, const Vec3& prior, const Vec3& L, const Vec3& R) const {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double w = L[i] * R[i];
        p[i] = prior[i] * w;
        s += prior[i] * w;
    }
    if (CommFunc::FloatEqual(s, 0.0) || std::fabs(s) > 1e28) {
        p = {0.0, 0.0, 0.0};
        return;
    }
    for (int i = 0; i < 3; ++i) p[i] /= s;
}

void data::calcu_pk3(Vec3& p, long indi, long chr, long mkL, long mkR, double rL, double rR, char code,
                     const Vec3* prior) const {
    if (indi < 0 || chr < 0 || mkR < 0 || !(rL >= 0.0 && rL <= 0.5) || !(rR >= 0.0 && rR <= 0.5)) {
        throw "Illegal inputted parameters! data::calcu_pk";
    }
    Vec3 pri;
    const long gap = mkR - mkL;
    if (gap == 1) {
        if (_qk.size() < 3) throw "No genotype frequencies of the design! data::calcu_pk";
        pri = {_qk[0], _qk[1], _qk[2]};
    } else if (gap == 2) {
        if (prior) {
            pri = *prior;
        } else {
            if (_qk.size() < 3) throw "No genotype frequencies of the design! data::calcu_pk";
            marker_prior(pri, chr, mkL + 1);
        }
    } else {
        throw "Illegal calcu_pk usage! data::calcu_pk";
    }
    Vec3 L, R;
    side_likelihood(L, indi, chr, mkL, rL, code, false);
    side_likelihood(R, indi, chr, mkR, rR, code, true);
    combine(p, pri, L, R);
}

void data::calcu_pk(std::vector<double>& p, long indi, long chr, long mkL, long mkR, double rL, double rR,
                    char code) const {
    Vec3 v;
    calcu_pk3(v, indi, chr, mkL, mkR, rL, rR, code, nullptr);
    p.assign(v.begin(), v.end());
}

void data::calcu_pR(std::vector<double>& p, long indi, long chr, long mk, double r, char code) const {
    Vec3 v;
    side_likelihood(v, indi, chr, mk, r, code, true);
    p.assign(v.begin(), v.end());
}

void data::calcu_pL(std::vector<double>& p, long indi, long chr, long mk, double r, char code) const {
    Vec3 v;
    side_likelihood(v, indi, chr, mk, r, code, false);
    p.assign(v.begin(), v.end());
}

// ------------------------------------------------------------ QTL coefficients

namespace {

// What one interval's coefficients have worked out so far, in one call. The
// walk from the QTL stops at the first marker whose code names a genotype.
// When both flanking markers do, the probabilities depend on their two codes
// alone: kept once per pair of codes (at most three by three). A line with
// an untyped flank walks to the nearest typed marker on that side; its value
// depends on the codes met on the two walks alone, so lines with the same
// codes share one walk. Short walks are kept by their codes, the rest walked
// line by line.
class IntervalMemo {
public:
    static constexpr int WALK = 4;     // codes kept per side
    static constexpr int WALKS = 16;   // patterns kept per call
    static constexpr unsigned NONE = 9;  // a pair of flanks not both typed

    // The codes a walk reads on each side, up to and with the typed marker
    // it stops at (or the chromosome's end).
    struct Walk {
        unsigned char left, right;
        char codes[2 * WALK];
        double value;
    };

    // Class of every code: 0, 1, 2 the genotype it names (the first of P1,
    // P2, F1 that matches), 3 none; a table, so that a line costs two
    // lookups instead of comparisons with every name.
    explicit IntervalMemo(const std::vector<char>& codon) {
        const std::size_t ncode = codon.size();
        const char p1 = ncode >= 1 ? codon[0] : '\0';
        const char p2 = ncode >= 2 ? codon[1] : '\0';
        const bool has_f1 = ncode >= 3;
        const char f1 = has_f1 ? codon[2] : '\0';
        for (int c = 0; c < 256; ++c) {
            const char ch = static_cast<char>(c);
            cls_[c] = ch == p1 ? 0 : ch == p2 ? 1 : (has_f1 && ch == f1) ? 2 : 3;
        }
    }

    bool typed(char c) const { return cls_[static_cast<unsigned char>(c)] < 3; }

    // The pair of classes of two typed flanks (0 to 8), else NONE.
    unsigned flanks(char a, char b) const {
        const unsigned ca = cls_[static_cast<unsigned char>(a)];
        const unsigned cb = cls_[static_cast<unsigned char>(b)];
        return ca < 3 && cb < 3 ? ca * 3 + cb : NONE;
    }

    // The value kept for flanks k, if any.
    bool known(unsigned k, double& value) const {
        if (!have_[k]) return false;
        value = known_[k];
        return true;
    }

    // The walks from interval mk of a row (its last marker last_mk); false
    // when a side is longer than can be kept.
    bool read_walk(const char* row, long mk, long last_mk, Walk& w) const {
        int L = 0, R = 0;
        for (long i = mk; i >= 0; --i) {
            if (L == WALK) return false;
            w.codes[L++] = row[i];
            if (typed(row[i])) break;
        }
        for (long i = mk + 1; i <= last_mk; ++i) {
            if (R == WALK) return false;
            w.codes[WALK + R++] = row[i];
            if (typed(row[i])) break;
        }
        w.left = static_cast<unsigned char>(L);
        w.right = static_cast<unsigned char>(R);
        return true;
    }

    // The value kept for the same walks, if any.
    bool walked(const Walk& w, double& value) const {
        for (int e = 0; e < nwalks_; ++e) {
            const Walk& o = walks_[e];
            if (o.left == w.left && o.right == w.right && std::memcmp(o.codes, w.codes, w.left) == 0 &&
                std::memcmp(o.codes + WALK, w.codes + WALK, w.right) == 0) {
                value = o.value;
                return true;
            }
        }
        return false;
    }

    // A value worked out: kept by its flanks, or by its walks (w, when
    // keyed) while there is room.
    void keep(unsigned k, bool keyed, Walk& w, double value) {
        if (k != NONE) {
            known_[k] = value;
            have_[k] = true;
        } else if (keyed && nwalks_ < WALKS) {
            w.value = value;
            walks_[nwalks_++] = w;
        }
    }

private:
    unsigned char cls_[256];
    double known_[NONE];
    bool have_[NONE + 1] = {};  // NONE's place is never set
    Walk walks_[WALKS];
    int nwalks_ = 0;
};

}  // namespace

template <class F>
void data::interval_coeff(std::vector<double>& x, const std::vector<long>& lines, long chr, long mk, double rL,
                          double rR, F coeff) const {
    const std::size_t n = lines.size();
    // Sized once and written through a pointer: the loop keeps no vector
    // state in memory (clearing the buffer costs a fraction of the loop).
    x.resize(n);
    double* out = x.data();
    // A QTL at the left marker takes that marker's own code.
    const bool at_marker = CommFunc::FloatEqual(rL, 0.0);
    // Worked out once per pair of flanking codes or per pair of short walks
    // in a call, by the same arithmetic as for each line.
    IntervalMemo memo(_mk_codon);
    const long last_mk = _mk_num_per_LG[chr] - 1;
    const std::vector<std::vector<char>>& rows = _geno[chr];
    Vec3 p;
    for (std::size_t j = 0; j < n; ++j) {
        const long g = lines[j];
        const char* row = rows[g].data();
        const unsigned k = memo.flanks(row[mk], row[mk + 1]);
        if (memo.known(k, out[j])) continue;
        IntervalMemo::Walk w;
        const bool keyed = k == IntervalMemo::NONE && memo.read_walk(row, mk, last_mk, w);
        if (keyed && memo.walked(w, out[j])) continue;
        calcu_pk3(p, g, chr, mk, mk + 1, rL, rR, at_marker ? row[mk] : '.', nullptr);
        const double value = coeff(p);
        memo.keep(k, keyed, w, value);
        out[j] = value;
    }
}

void data::xA(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const {
    interval_coeff(x, _geno_idx[t], chr, mk, rL, rR, [](const Vec3& p) { return p[0] - p[2]; });
}

void data::xD(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const {
    interval_coeff(x, _geno_idx[t], chr, mk, rL, rR, [](const Vec3& p) { return (p[1] - p[0] - p[2]) / 2.0; });
}

void data::interval_coeff_of(std::vector<double>& x, const std::vector<long>& lines, long chr, long mk, double rL,
                             double rR, bool dominance) const {
    if (dominance) {
        interval_coeff(x, lines, chr, mk, rL, rR, [](const Vec3& p) { return (p[1] - p[0] - p[2]) / 2.0; });
    } else {
        interval_coeff(x, lines, chr, mk, rL, rR, [](const Vec3& p) { return p[0] - p[2]; });
    }
}

// --------------------------------------------------------- marker coefficients

void data::marker_probs(Vec3& p, long indi, long chr, long mk, const Vec3& prior) const {
    const double rL = GenetFunc::r(_M_dst[chr][mk]);
    const double rR = (mk + 1 < _mk_num_per_LG[chr]) ? GenetFunc::r(_M_dst[chr][mk + 1]) : 0.0;
    calcu_pk3(p, indi, chr, mk - 1, mk + 1, rL, rR, _geno[chr][indi][mk], &prior);
}

namespace {

// Marker class of an observed code: 0 P1, 1 P2, 2 F1, -1 any other code.
inline int plain_class(const std::vector<char>& codon, char c) {
    if (!codon.empty() && c == codon[0]) return 0;
    if (codon.size() >= 2 && c == codon[1]) return 1;
    if (codon.size() >= 3 && c == codon[2]) return 2;
    return -1;
}

}  // namespace

double data::xA_Mk(long indi, long chr, long mk) const {
    switch (plain_class(_mk_codon, _geno[chr][indi][mk])) {
        case 0: return 1.0;
        case 1: return -1.0;
        case 2: return 0.0;
        default: break;
    }
    Vec3 prior, p;
    marker_prior(prior, chr, mk);
    marker_probs(p, indi, chr, mk, prior);
    return p[0] - p[2];
}

double data::xD_Mk(long indi, long chr, long mk) const {
    switch (plain_class(_mk_codon, _geno[chr][indi][mk])) {
        case 0:
        case 1: return -0.5;
        case 2: return 0.5;
        default: break;
    }
    Vec3 prior, p;
    marker_prior(prior, chr, mk);
    marker_probs(p, indi, chr, mk, prior);
    return (p[1] - p[0] - p[2]) / 2.0;
}

namespace {

// Genotype of the largest probability; the lower index wins ties.
inline int likeliest(const std::array<double, 3>& p) {
    return (p[0] >= p[1] && p[0] >= p[2]) ? 0 : (p[1] >= p[2] ? 1 : 2);
}

}  // namespace

void data::xH_Mk(long indi, long chr, long mk, double& p1, double& het, double& p2) const {
    // Genotype index: 0 P1 homozygote, 1 heterozygote, 2 P2 homozygote.
    int g = -1;
    switch (plain_class(_mk_codon, _geno[chr][indi][mk])) {
        case 0: g = 0; break;
        case 1: g = 2; break;
        case 2: g = 1; break;
        default: {
            Vec3 prior, p;
            marker_prior(prior, chr, mk);
            marker_probs(p, indi, chr, mk, prior);
            g = likeliest(p);
        }
    }
    p1 = g == 0 ? 1.0 : 0.0;
    het = g == 1 ? 1.0 : 0.0;
    p2 = g == 2 ? 1.0 : 0.0;
}

namespace {

// Runs f(row, chr, mk) for every marker in map order.
template <class F>
void for_each_marker(const data& d, F f) {
    long row = 0;
    for (long chr = 0; chr < d._LG_num; ++chr) {
        for (long mk = 0; mk < d._mk_num_per_LG[chr]; ++mk, ++row) f(row, chr, mk);
    }
}

}  // namespace

template <class F>
void data::marker_matrix(const std::vector<long>& lines, std::vector<std::vector<double>>& X,
                         const double (&known)[3], F coeff) const {
    X.resize(static_cast<std::size_t>(_ttl_mk_num));
    std::vector<std::pair<long, long>> at;  // (chr, mk) of every row
    at.reserve(static_cast<std::size_t>(_ttl_mk_num));
    for_each_marker(*this, [&](long, long chr, long mk) { at.emplace_back(chr, mk); });
    const long rows = static_cast<long>(at.size());
    // Rows are independent and each is filled by one thread: the matrix is
    // the same for any thread count.
    const bool big = static_cast<double>(rows) * static_cast<double>(lines.size()) >= 32768.0;
    OmpGuard guard;
#pragma omp parallel for schedule(dynamic, 2) if (big)
    for (long row = 0; row < rows; ++row) {
        guard.run(row, [&] {
            const long chr = at[static_cast<std::size_t>(row)].first;
            const long mk = at[static_cast<std::size_t>(row)].second;
            std::vector<double>& out = X[static_cast<std::size_t>(row)];
            // Written once, in order: a resize would clear the row first.
            out.clear();
            out.reserve(lines.size());
            bool have_prior = false;  // the marker's class frequencies, once per marker
            Vec3 prior, p;
            for (std::size_t j = 0; j < lines.size(); ++j) {
                const long g = lines[j];
                const int cls = plain_class(_mk_codon, _geno[chr][g][mk]);
                if (cls >= 0) {
                    out.push_back(known[cls]);
                    continue;
                }
                if (!have_prior) {
                    marker_prior(prior, chr, mk);
                    have_prior = true;
                }
                marker_probs(p, g, chr, mk, prior);
                out.push_back(coeff(p));
            }
        });
    }
    guard.rethrow();
}

void data::X_mk_A(long t, std::vector<std::vector<double>>& X) const {
    marker_matrix(_geno_idx[t], X, {1.0, -1.0, 0.0}, [](const Vec3& p) { return p[0] - p[2]; });
}

void data::X_mk_D(long t, std::vector<std::vector<double>>& X) const {
    marker_matrix(_geno_idx[t], X, {-0.5, -0.5, 0.5}, [](const Vec3& p) { return (p[1] - p[0] - p[2]) / 2.0; });
}

void data::marker_coeff_of(const std::vector<long>& lines, std::vector<std::vector<double>>& X,
                           bool dominance) const {
    if (dominance) {
        marker_matrix(lines, X, {-0.5, -0.5, 0.5}, [](const Vec3& p) { return (p[1] - p[0] - p[2]) / 2.0; });
    } else {
        marker_matrix(lines, X, {1.0, -1.0, 0.0}, [](const Vec3& p) { return p[0] - p[2]; });
    }
}

void data::X_mk_H(long t, std::vector<std::vector<double>>& P1, std::vector<std::vector<double>>& het,
                  std::vector<std::vector<double>>& P2) const {
    // One indicator matrix per class; the marker's class frequencies are
    // counted once per marker, not once per individual.
    marker_matrix(_geno_idx[t], P1, {1.0, 0.0, 0.0}, [](const Vec3& p) { return likeliest(p) == 0 ? 1.0 : 0.0; });
    marker_matrix(_geno_idx[t], het, {0.0, 0.0, 1.0}, [](const Vec3& p) { return likeliest(p) == 1 ? 1.0 : 0.0; });
    marker_matrix(_geno_idx[t], P2, {0.0, 1.0, 0.0}, [](const Vec3& p) { return likeliest(p) == 2 ? 1.0 : 0.0; });
}

// ------------------------------------------------- plain codes (SNP algorithm)

namespace {

inline double plain_additive(const std::vector<char>& codon, char c) {
    const std::size_t n = codon.size();
    if (n >= 1 && c == codon[0]) return 1.0;
    if (n >= 2 && c == codon[1]) return -1.0;
    if (n >= 3 && c == codon[2]) return 0.0;
    if (n >= 4 && c == codon[3]) return 1.0;
    if (n >= 5 && c == codon[4]) return -1.0;
    return 0.0;
}

inline double plain_dominance(const std::vector<char>& codon, char c) {
    const std::size_t n = codon.size();
    const bool f1 = n >= 3 && c == codon[2];
    const bool homo = (n >= 1 && c == codon[0]) || (n >= 2 && c == codon[1]);
    return (f1 && !homo) ? 1.0 : 0.0;
}

}  // namespace

void data::X_mk_A(std::vector<double>& x, long t, long chr, long mk) const {
    x.clear();
    x.reserve(_geno_idx[t].size());
    for (long g : _geno_idx[t]) x.push_back(plain_additive(_mk_codon, _geno[chr][g][mk]));
}

void data::X_mk_D(std::vector<double>& x, long t, long chr, long mk) const {
    x.clear();
    x.reserve(_geno_idx[t].size());
    for (long g : _geno_idx[t]) x.push_back(plain_dominance(_mk_codon, _geno[chr][g][mk]));
}

void data::X_mk_A_predict(std::vector<double>& x, long t, long chr, long mk) const {
    x.clear();
    const double scale = is_sex_chromosome(_LG_name[chr]) ? 0.5 : 1.0;
    const std::vector<long>& all = _geno_idx_all[t];
    for (long o = 0; o < _obs_num; ++o) x.push_back(scale * plain_additive(_mk_codon, _geno[chr][all[o]][mk]));
}

void data::X_mk_D_predict(std::vector<double>& x, long t, long chr, long mk) const {
    x.clear();
    const bool sex = is_sex_chromosome(_LG_name[chr]);
    const std::vector<long>& all = _geno_idx_all[t];
    for (long o = 0; o < _obs_num; ++o) {
        x.push_back(sex ? 0.0 : plain_dominance(_mk_codon, _geno[chr][all[o]][mk]));
    }
}

namespace {

// The indices j < lines for which missing(j) holds, into out.
template <class Missing>
void missing_lines(std::size_t lines, Missing missing, std::vector<long>& out) {
    // Counted first, so that the list is allocated once (a scan asks for
    // every SNP's list).
    std::size_t count = 0;
    for (std::size_t j = 0; j < lines; ++j) count += missing(j) ? 1 : 0;
    out.clear();
    if (count == 0) return;
    out.reserve(count);
    for (std::size_t j = 0; j < lines; ++j)
        if (missing(j)) out.push_back(static_cast<long>(j));
}

}  // namespace

std::vector<long> data::miss_mk_indi(long t, const std::vector<long>& markers) const {
    const std::vector<long>& lines = _geno_idx[t];
    std::vector<long> out;
    missing_lines(
        lines.size(),
        [&](std::size_t j) {
            for (long i : markers)
                if (_geno[LG(i + 1)][lines[j]][SN_to_mk(i + 1)] == '.') return true;
            return false;
        },
        out);
    return out;
}

std::vector<long> data::miss_mk_indi_one(long t, long marker) const {
    std::vector<long> out;
    miss_mk_indi_one(t, marker, out);
    return out;
}

void data::miss_mk_indi_one(long t, long marker, std::vector<long>& out) const {
    const std::vector<long>& lines = _geno_idx[t];
    const std::vector<std::vector<char>>& chr = _geno[LG(marker + 1)];
    const long at = SN_to_mk(marker + 1);
    missing_lines(lines.size(), [&](std::size_t j) { return chr[lines[j]][at] == '.'; }, out);
}

double data::M_M_dst(long k1, long k2) const {
    const long c1 = LG(k1);
    if (c1 != LG(k2)) throw "Two markers are not in the same linkage group! double data::M_M_dst";
    return M_M_dst(c1, SN_to_mk(k1), SN_to_mk(k2));
}

double data::M0_dst(long k) const {
    // Through the virtual geometry: a wrapper (host-pathogen pair, trait
    // groups) answers the map from the objects it holds.
    double pos = M0_M_dst(k);
    const long chr = LG(k);
    const long chromosomes = LG_num();
    for (long c = 0; c <= chr && c < chromosomes; ++c) {
        const long markers = mk_num_per_LG(c);
        for (long m = 0; m < markers; ++m) {
            const double d = M_dst(c, m);
            if (d > 0.0) pos += d;
        }
    }
    return pos;
}

std::vector<std::string> data::indi_data_prediction() const {
    return std::vector<std::string>(_indi_data.begin(), _indi_data.begin() + _obs_num);
}
