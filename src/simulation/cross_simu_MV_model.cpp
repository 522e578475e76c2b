// Genetic variance, genetic values and correlated residuals of the two-trait
// SNP simulator. Codes "A", "B" and "H" have the additive coefficients 1, -1,
// 0 and the dominance coefficients 0, 0, 1; the variances of the coefficients
// come from each SNP's code frequencies, the two SNPs of a pair taken as
// independent.
#include <cmath>
#include <iostream>

#include "common/CommFunc.h"
#include "simulation/cross_simu_MV.h"
#include "simulation/simu_shared.h"
#include "simulation/simu_text.h"

using simu_text::S;

namespace {

const long T = 2;  // traits

// The realised effects of an interaction variance V in environments 1 and 2:
// +-sqrt(V / v), whose variance over the two is V. Without variance of the
// coefficient (v = 0) no effect realises V.
void realise(double V, double v, std::vector<double>& eff, const std::string& item, const char* key) {
    if (V == 0.0) return;  // 0/0 when the coefficient does not vary either
    if (!(v > 0.0)) {
        throw "The " + std::string(key) + " of " + item +
            " can not be realised: its genotypes give the coefficient no variance!";
    }
    // With V = 2 and v = 0.5 the effects are 2 and -2; each has the square 4, and 0.5 * 4 gives
    // back the variance 2. The vector must already hold two elements.
    eff[0] = std::sqrt(V / v);
    eff[1] = -eff[0];
}

}  // namespace

// On false the two coefficients are left unset, so a caller must test the result before using
// them. A missing code "." is among those refused.
bool cross_simu_MV::pair_coeff(char code, double& x, double& z) {
    switch (code) {
        case 'A': x = 1.0; z = 0.0; return true;
        case 'B': x = -1.0; z = 0.0; return true;
        case 'H': x = 0.0; z = 1.0; return true;
        default: return false;
    }
}

// Chromosome and position are stored counting from 1, and the position is the SNP's ordinal within
// its chromosome, not a map distance. Nothing is checked here, so both must already lie inside the
// genotype table.
char cross_simu_MV::QTL_code(long t, long q, long indi) const {
    const long c = _trait_QTL_chr[t][q] - 1;
    const long s = static_cast<long>(_trait_QTL_pos[t][q]) - 1;
    return _chr_geno[c][indi][s];
}

void cross_simu_MV::Calcu_Freq(std::vector<std::vector<std::vector<double>>>& freq) const {
    freq.assign(static_cast<std::size_t>(_chr_num), {});
    for (long c = 0; c < _chr_num; ++c) {
        const long n = _mk_num[c];
        std::vector<std::vector<double>>& fc = freq[c];
        fc.assign(static_cast<std::size_t>(n), std::vector<double>(3, 0.0));
        std::vector<long> count(static_cast<std::size_t>(n), 0);
        // Each row of codes must hold at least as many characters as the chromosome has SNPs,
        // since they are read by index.
        for (const std::string& codes : _chr_geno[c]) {
            for (long s = 0; s < n; ++s) {
                const char g = codes[s];
                if (g == 'A') {
                    fc[s][0] += 1.0;
                } else if (g == 'B') {
                    fc[s][1] += 1.0;
                } else if (g == 'H') {
                    fc[s][2] += 1.0;
                }
                // Codes other than these lower the three frequencies; only a
                // missing code is left out.
                if (g != '.') ++count[s];
            }
        }
        for (long s = 0; s < n; ++s) {
            // A SNP without a known code has no frequencies (no QTL is placed on one).
            if (count[s] == 0) continue;
            // The divisor is the number of non-missing codes: the codes A, A, H and "." give 2/3,
            // 0 and 1/3.
            for (double& f : fc[s]) f /= static_cast<double>(count[s]);
        }
    }
}

// Besides summing the variance expected from the code frequencies, this turns the interaction
// variances into effects per environment. It must therefore run after the genotype table is read
// and before the genetic values are built, which add those effects. The sum itself is replaced
// later by the variance actually realised.
void cross_simu_MV::CalcuVg(std::vector<double>& Vg) {
    Calcu_Freq(_geno_freq);
    Vg.assign(T, 0.0);
    const bool GE = _env_num >= 2;
    auto freq_of = [this](long t, long q) -> const std::vector<double>& {
        return _geno_freq[_trait_QTL_chr[t][q] - 1][static_cast<long>(_trait_QTL_pos[t][q]) - 1];
    };
    for (long t = 0; t < T; ++t) {
        const long nq = t < static_cast<long>(_trait_QTL_num.size()) ? _trait_QTL_num[t] : 0;
        for (long q = 0; q < nq; ++q) {
            const std::vector<double>& f = freq_of(t, q);
            const double m = f[0] - f[1];
            // This is the mean square of the additive coefficient less its squared mean.
            // Frequencies 0.25, 0.25 and 0.5 give m = 0, vx = 0.5 and vz = 0.25, so effects a = 2
            // and d = 1 add 0.5 * 4 + 0.25 * 1 = 2.25.
            const double vx = f[0] + f[1] - m * m;
            const double vz = f[2] * (1.0 - f[2]);
            const double a = _trait_QTL_A[t][q], d = _trait_QTL_D[t][q];
            Vg[t] += vx * a * a + vz * d * d;
            if (!GE) continue;
            const std::string item = "QTL " + _trait_QTL_name[t][q] + " of trait " + S(t + 1);
            const double VAE = _trait_QTL_AE_var[t][q], VDE = _trait_QTL_DE_var[t][q];
            // The interaction variances are added unscaled because the calls below choose effects
            // that produce just these variances.
            Vg[t] += VAE + VDE;
            realise(VAE, vx, _trait_QTL_AE[t][q], item, "\"_AE_variance\"");
            realise(VDE, vz, _trait_QTL_DE[t][q], item, "\"_DE_variance\"");
            std::cout << "\n" << Vg[t] << "\n";
        }
        const long np = t < static_cast<long>(_trait_epi_num.size()) ? _trait_epi_num[t] : 0;
        for (long p = 0; p < np; ++p) {
            const std::vector<double>& fi = freq_of(t, QTL_index(t, _trait_epi_QTL_i[t][p]));
            const std::vector<double>& fj = freq_of(t, QTL_index(t, _trait_epi_QTL_j[t][p]));
            const double mi = fi[0] - fi[1], mj = fj[0] - fj[1];
            const double hi = fi[2], hj = fj[2];
            // Each product's variance is its mean square less its squared mean, and independence
            // lets both factor into one term per SNP. The dominance coefficient is 0 or 1, so it
            // equals its own square. With frequencies 0.25, 0.25 and 0.5 at both SNPs, the first
            // three are 0.25 and the last is 0.25 * 0.75 = 0.1875.
            const double vAA = (fi[0] + fi[1]) * (fj[0] + fj[1]) - mi * mi * mj * mj;
            const double vAD = (fi[0] + fi[1]) * hj - hj * hj * mi * mi;
            const double vDA = (fj[0] + fj[1]) * hi - hi * hi * mj * mj;
            const double vDD = hi * hj * (1.0 - hi * hj);
            const double AA = _trait_epi_AA[t][p], AD = _trait_epi_AD[t][p];
            const double DA = _trait_epi_DA[t][p], DD = _trait_epi_DD[t][p];
            Vg[t] += vAA * AA * AA + vAD * AD * AD + vDA * DA * DA + vDD * DD * DD;
            if (!GE) continue;
            const std::string item = "epistasis " + _trait_epi_name[t][p] + " of trait " + S(t + 1);
            Vg[t] += _trait_epi_AAE_var[t][p] + _trait_epi_ADE_var[t][p] + _trait_epi_DAE_var[t][p] +
                     _trait_epi_DDE_var[t][p];
            realise(_trait_epi_AAE_var[t][p], vAA, _trait_epi_AAE[t][p], item, "\"_AAE_variance\"");
            realise(_trait_epi_ADE_var[t][p], vAD, _trait_epi_ADE[t][p], item, "\"_ADE_variance\"");
            realise(_trait_epi_DAE_var[t][p], vDA, _trait_epi_DAE[t][p], item, "\"_DAE_variance\"");
            realise(_trait_epi_DDE_var[t][p], vDD, _trait_epi_DDE[t][p], item, "\"_DDE_variance\"");
            std::cout << "\n" << Vg[t] << "\n";
        }
    }
    // The text is made only now, when the effects of both traits have been realised.
    if (GE) _env_effect_text = env_effect_text();
}

// Values are added to rows that already hold the trait means, so the rows must be freshly filled
// before each call; a second call would count every effect twice.
void cross_simu_MV::gnrt_g_data() {
    const long N = _popu_size;
    // Environments 1 and 2 carry genetic values (at most two are accepted).
    const long E = _env_num >= 2 ? 2 : 1;
    for (long t = 0; t < T; ++t) {
        const long nq = t < static_cast<long>(_trait_QTL_num.size()) ? _trait_QTL_num[t] : 0;
        const long np = t < static_cast<long>(_trait_epi_num.size()) ? _trait_epi_num[t] : 0;
        std::vector<long> pi(static_cast<std::size_t>(np)), pj(static_cast<std::size_t>(np));
        for (long p = 0; p < np; ++p) {
            // Names are resolved once per pair, ahead of the loop over individuals, so that no
            // name is looked up for each of them.
            pi[p] = QTL_index(t, _trait_epi_QTL_i[t][p]);
            pj[p] = QTL_index(t, _trait_epi_QTL_j[t][p]);
        }
        for (long i = 0; i < N; ++i) {
            for (long q = 0; q < nq; ++q) {
                const char g = QTL_code(t, q, i);
                for (long e = 0; e < E; ++e) {
                    // The rows run through all individuals of one environment before the next:
                    // with N = 100, individual 5 in the second environment (i = 5, e = 1) is row
                    // 105.
                    double& y = _obs_val[e * N + i][t];
                    // One environment: the realised effects stay 0.
                    if (g == 'A') {
                        y += _trait_QTL_A[t][q] + _trait_QTL_AE[t][q][e];
                    } else if (g == 'B') {
                        // The coefficient -1 applies to the main and the interaction effect alike:
                        // A = 2 with an interaction effect of 0.5 gives -2.5 here and +2.5 for the
                        // other homozygote.
                        y -= _trait_QTL_A[t][q] + _trait_QTL_AE[t][q][e];
                    } else if (g == 'H' || g == '.') {
                        // A missing code counts as a heterozygote.
                        y += _trait_QTL_D[t][q] + _trait_QTL_DE[t][q][e];
                    }
                }
            }
            for (long p = 0; p < np; ++p) {
                double xi, zi, xj, zj;
                // If either SNP has no usable code, the pair adds nothing, even though a missing
                // code still adds its QTL's own dominance effect above.
                if (!pair_coeff(QTL_code(t, pi[p], i), xi, zi) || !pair_coeff(QTL_code(t, pj[p], i), xj, zj)) continue;
                for (long e = 0; e < E; ++e) {
                    // With "A" at the first SNP and "H" at the second, xi = 1, zj = 1 and the
                    // other two are 0, so only the AD term remains.
                    _obs_val[e * N + i][t] += (_trait_epi_AA[t][p] + _trait_epi_AAE[t][p][e]) * xi * xj +
                                              (_trait_epi_AD[t][p] + _trait_epi_ADE[t][p][e]) * xi * zj +
                                              (_trait_epi_DA[t][p] + _trait_epi_DAE[t][p][e]) * zi * xj +
                                              (_trait_epi_DD[t][p] + _trait_epi_DDE[t][p][e]) * zi * zj;
                }
            }
        }
    }
}

// Only the trait mean is subtracted, so this has to run after the genetic values are added and
// before the residuals are. The rows of all environments are pooled, so interaction effects count
// in the variance.
void cross_simu_MV::realised_Vg(std::vector<double>& Vg) const {
    Vg.assign(T, 0.0);
    const double n = static_cast<double>(_obs_val.size());
    for (long t = 0; t < T; ++t) {
        double sum = 0.0, sum2 = 0.0;
        for (const std::vector<double>& row : _obs_val) {
            const double g = row[t] - _trait_means[t];
            sum += g;
            sum2 += g * g;
        }
        Vg[t] = simu_shared::sample_variance(sum, sum2, n);
    }
}

void cross_simu_MV::CalcuCtrbu(std::vector<double>& Ve) {
    Ve.assign(T, 0.0);
    _Vp_trait.assign(T, 0.0);
    for (long t = 0; t < T; ++t) {
        // What the residual, environment and replication shares leave is the genetic share, which
        // must stay above 0. With Vg = 4 and shares of 0.5, 0.1 and 0, s = 0.4, so the phenotypic
        // variance is 10 and the residual variance 5.
        const double s = 1.0 - _VEr_ratios[t] - _VEn_ratios[t] - _VRp_ratios[t];
        const double Vg = _Vg_trait[t];
        _Vp_trait[t] = Vg / s;
        // A trait without genetic variance still gets residuals.
        Ve[t] = Vg == 0.0 ? 10.0 : Vg * _VEr_ratios[t] / s;
    }
}

void cross_simu_MV::gnrt_e_data() {
    const double V1 = _Ve_trait[0], V2 = _Ve_trait[1];
    const double c = _corr_coeff * std::sqrt(V1) * std::sqrt(V2);
    _Ve_chol[0][0] = static_cast<float>(V1);
    _Ve_chol[1][1] = static_cast<float>(V2);
    _Ve_chol[0][1] = _Ve_chol[1][0] = static_cast<float>(c);
    float* rows[2] = {_Ve_chol[0], _Ve_chol[1]};
    float p[2] = {0.0f, 0.0f};
    // The factor's diagonal comes back in p and its lower element replaces the covariance in row
    // 1, column 0. Variances 4 and 9 with correlation 0.5 give a covariance of 3 and the factor 2,
    // 1.5 and about 2.598. A correlation of 1 or -1 makes the matrix singular.
    CommFunc::choldc(rows, 2, p);  // ends the process when not positive definite
    // L as its two columns: (L11, L21) and (0, L22).
    const std::vector<std::vector<double>> L = {{p[0], _Ve_chol[1][0]}, {0.0, p[1]}};
    std::vector<double> z, e;
    for (long k = 0; k < _obs_num; ++k) {
        // One pair of normals is drawn per row, in row order; another draw in between or a
        // different order would change the phenotypes a given seed produces.
        CommFunc::gasdev_seq(_seed, z, 2, 0.0, 1.0);
        // The first residual is L11 * z1 and the second L21 * z1 + L22 * z2; the shared z1 is what
        // correlates the two traits.
        CommFunc::mat_multiply_vec(L, z, e);
        _obs_val[k][0] += e[0];
        _obs_val[k][1] += e[1];
    }
}
