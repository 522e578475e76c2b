// Mixed linear model y = Xb + U_1 e_1 + ... + U_r e_r + e for one trait:
// variance components by MINQUE / MIVQUE / iterated MINQUE / EM, fixed effects
// by GLS or OLS, random-effect prediction (BLUP, LUP, AUP), delete-a-group
// jackknife tests and a single-site Gibbs sampler.
//
// Results are read back by positions counted from the last fixed column
// (b) or the last random factor (e) pushed, so callers address what they
// appended last without knowing what the set-up pushed before.
//
// The residual is carried as a last random factor whose design is the
// identity: `_Uu_c` always ends with n.
//
// V^-1 and the projection Q are held through the random columns (see
// mixed_model.cpp), never as n x n matrices: memory grows as n times the
// number of fixed and random columns. The inspection views `Vi` and `Q`
// build the dense matrices on request, for small models.
//
// The observations are held divided by an exact power of two chosen from
// their spread (see `import_data`), so the absolute tolerances inside work
// on the same footing whatever the trait's units; every result accessor
// undoes the factor exactly. The inspection views (`Q`, `Vi`, `alpha`) show
// the working units.
//
// Not thread-safe: the sampler and the floor of the variance components draw
// from the process-wide generator, so one model estimates at a time.
#ifndef VARNEX_STATS_MIXED_MODEL_H
#define VARNEX_STATS_MIXED_MODEL_H

#include <cmath>
#include <iosfwd>
#include <utility>
#include <vector>

class mixed_model {
public:
    typedef std::vector<double> vector;
    typedef std::vector<std::vector<double>> matrix;
    typedef std::vector<long> lvector;
    typedef std::vector<std::vector<long>> lmatrix;
    // Homologous groups of the multi-parent model: per group a list of sets
    // of founder indices.
    typedef std::vector<std::vector<std::vector<long>>> groups;

    // t value reported for a nonzero estimate whose standard error is 0.
    static constexpr double T_OF_ZERO_SE = 103.56;

    mixed_model();
    virtual ~mixed_model();

    // ---- set-up ----------------------------------------------------------
    virtual void import_data(const matrix&) {}
    virtual void import_exp_des(long, long) {}
    virtual void import_cross(long) {}
    virtual void push_back_HomoEffects(const groups&, long, long) {}
    void import_data(const vector& Y);
    void push_back_X(const vector& column);
    virtual void push_back_X(const matrix& columns);
    void push_back_U(const matrix& Ui);
    // The line of every record (0-based levels), for records of lines
    // observed in several environments: a line's records share its
    // genotypic background beyond the fitted effects, so the jackknife
    // deletes lines whole and a Gibbs fit takes the general effects' SEs
    // with the lines' share of the residual variance (see line_share). An
    // empty list (the default) treats records as independent.
    void line_levels(const lvector& level_of);
    const lvector& line_of() const { return _line_of; }
    // The lines' share of the residual variance in the last Gibbs fit (0
    // without line levels).
    double line_rho() const { return _line_rho; }
    void set_method(long var, long fixed, long random);

    // ---- editing (each edit clears the results of the previous fit) ------
    // Removes the last k fixed columns / random factors (none when k < 1).
    void pop_back_X(long k);
    void pop_back_U(long k);
    // Observation j (0-based) leaves y, X and every random column.
    void RemoveOneObs(long j);

    // ---- diagnostics ---------------------------------------------------------
    // ln|V^-1| of the current inverse, in the units of the data.
    double calcu_lnV() const;
    // Fits the model (var_est, fixed_eff_est(true)) and returns
    // ln|V^-1| - r'V^-1 r with r = y - Xb: twice the log-likelihood up to a
    // constant.
    double calcu_L();
    // est = L'y, se = sqrt(|L'VL|) at the estimated components, and its
    // two-sided t probability with n - p degrees of freedom.
    void contrast(const vector& L, double& est, double& se, double& pValue) const;
    // Removes, one at a time, the observation with the smallest p-value of
    // its studentised residual while any is significant at false-discovery
    // rate q (MIVQUE, GLS, BLUP).
    void OutlierAnalysis(double q);
    // Gaussian kernel density of the first m values of d (bandwidth h) at x,
    // one stage of the extended trapezoid rule on it, and its Simpson integral.
    double kernel_func(double x, long m, const vector& d, double h) const;
    double trapzd(double a, double b, long stage, long m, const vector& d, double h);
    double qsimp(double a, double b, long m, const vector& d, double h);

    // ---- text output ---------------------------------------------------------
    void output(std::ostream& os) const;
    void output_var_comp(std::ostream& os, long pos, long precision, long width, bool showSE) const;
    void output_b(std::ostream& os, long pos, long precision, long width, bool showSE, bool showT) const;
    void output_e(std::ostream& os, long pos, long precision, long width, bool showSE) const;

    // ---- estimation --------------------------------------------------------
    virtual void var_est();
    virtual void fixed_eff_est(bool test);
    void random_eff_pre();
    void jknf_test(bool testVariances, bool testFixed, bool testRandom, long groupSize);
    // Records that share crossed background effects (host lines and
    // isolates): level_of[f][q] is the 0-based level of factor f for record q.
    // After the record jackknife (groupSize as above), every factor's levels
    // are deleted whole, one at a time. An effect's variance is
    // V_1 + ... + V_F - (F - 1) V_r: each level jackknife V_f holds the
    // spread of its own factor plus the residual part V_r that the record
    // jackknife measures alone, so the residual part is counted once; never
    // below the largest V_f. p from t = |estimate / SE| on Satterthwaite's
    // degrees of freedom of the level jackknives.
    void jknf_test_crossed(bool testRandom, long groupSize, const lmatrix& level_of);
    virtual void MCMC(bool sampleVariances, long N);
    // MCMC's fit, its two progress lines printed only when announce is set
    // (a fit made on another thread leaves them to the thread that takes it).
    void fit_chain(bool sampleVariances, long N, bool announce);
    // One of the two progress lines of a fit (done: the second).
    static void announce_estimation(bool done);
    // Whether o holds the same model, not fitted yet, as this one, also not
    // fitted: observations, columns, factors, methods, seed and the spans and
    // factors asked for, bit for bit. Two such models fit to the same bits.
    bool same_unfitted(const mixed_model& o) const;
    virtual void MCMC_MP(bool, long, long, long) {}
    virtual void MCMC_MP_random(bool, long, long, long) {}

    // ---- combinations of effects ----------------------------------------------
    // Effects are counted jointly, as the fit saw them: the fixed columns,
    // then the columns of every random factor in order (random_column).
    // A founder effect, or a general effect plus its mean interaction, is a
    // sum of correlated estimates: its spread needs their covariance, not
    // their SEs. A jackknife keeps every refit, so any span combines after
    // it; a Gibbs fit keeps, for each span of random columns asked for here
    // before it, their conditional covariance given every other effect (the
    // block form of a random level's mean conditional variance).
    void keep_covariance(long first, long width);
    // Random factor f holds general effects (QTL main effects fitted as a
    // random group, not their interactions): a Gibbs fit gives them, as it
    // gives the fixed effects, SEs marginal over the fixed effects and the
    // other general ones and conditional on every other random effect.
    void general_factor(long f);
    // A span of random columns whose covariance given the data alone (every
    // other effect integrated out, at the components the chain ran with) the
    // next Gibbs fit keeps: what the draws' own spread tends to, without
    // their Monte-Carlo noise. marginal_covariance gives it (row-major,
    // width squared), or nullptr when the last fit kept none for the span.
    void keep_marginal_covariance(long first, long width);
    const vector* marginal_covariance(long first, long width) const;
    // Joint index of column l of random factor f.
    long random_column(long f, long l) const;
    // SE and p of sum_j h[j] theta_(first + j), whose full-data value is
    // `full`, in working units: the SE by the last fit's rule (the jackknife
    // of the combination's own refits, or the narrowest kept Gibbs span
    // holding it), p of t = |full / SE| on N - 1 df (N refits) or N df (N
    // kept draws); 0 gets SE 0 and p 1. False when the last fit kept neither
    // for the span.
    bool combination_test(long first, long width, const double* h, double full, double& se, double& p) const;

    // ---- results -----------------------------------------------------------
    virtual void var_cmp(matrix&) const {}
    virtual void b(double& estimate, double& se, double& p, long pos) const;
    virtual void e(vector& effects, vector& se, vector& p, long pos) const;
    virtual void FixedEffect(vector&, vector&, vector&, long) const {}
    virtual void RandEffect(vector&, vector&, vector&, long, long) const {}
    virtual void EffGrpSN(lvector&, long, long) const {}

    double Miu() const;
    double Ve() const;
    void b(vector& out) const;
    void b(vector& out, vector& p) const;
    void var_cmp(vector& v) const;
    void var_cmp(vector& v, vector& p) const;
    void e(long pos, vector& out) const;
    void e(matrix& out) const;
    void e(matrix& effects, matrix& p) const;

    // ---- steps of the estimators (used by derived models) ------------------
    virtual void calcu_q(const matrix& QU, long i);
    virtual void HR_equation();
    virtual void MINQUE_0();
    virtual void MINQUE_1();
    virtual void GLS(bool test);

    void MINQUE_alpha(const vector& w);
    void MIVQUE();
    void REML();
    void EM();
    void OLS(bool test);
    void BLUP();
    void LUP();
    void AUP();

    void init_Vi();
    void init_Vi(const vector& w);
    void morrision_Vi(const vector& w);
    // (X'V^-1X + C)^- into _XtViX_inv, V^-1X into _ViX (one column of n per
    // fixed effect); C (p x p) only when given.
    void Xt_Vi_X_inverse(const matrix* C = nullptr);
    void calcu_Q();
    void calcu_Q_U(matrix& out, long i, long& col) const;
    void Ut_M_U(const matrix& M, matrix& out, long i, long start) const;
    void calcu_V(matrix& V, const vector& w) const;
    void calcu_V();
    void sparse_mat();
    void update_wii(vector& out, const vector& in, const vector& w) const;
    long CalcuWtW(std::vector<const vector*>& W, matrix& WtW) const;

    // Read-only views for inspection.
    long n() const { return _n; }
    long r() const { return _r; }
    long X_c() const { return _X_c; }
    long U_c() const { return _U_c; }
    long seed() const { return _seed; }
    // Exponent k of the working scale 2^k of the observations.
    int y_scale_exp() const { return _y_exp; }
    long var_est_mtd() const { return _var_est_mtd; }
    long fix_est_mtd() const { return _fix_est_mtd; }
    long rand_est_mtd() const { return _rand_est_mtd; }
    const lvector& Uu_c() const { return _Uu_c; }
    const lvector& U_r() const { return _U_r; }
    const lmatrix& U_p() const { return _U_p; }
    const matrix& U_v() const { return _U_v; }
    // Dense n x n views, built on each call: for inspection of small models.
    matrix Q() const;
    matrix Vi() const;
    const vector& alpha() const { return _alpha; }
    const vector& b_t() const { return _b_t; }

    // Scale of the floor of a trait's variance components: its first
    // non-zero |y_i| (1 when all are 0).
    static double floor_scale(const vector& y);
    // The floor of one variance component: a value below 1e-8 scale becomes
    // 1e-5 scale times the first deviate of the generator restarted from the
    // model's seed. Returns whether v was floored.
    static bool floor_component(double& v, double scale);
    // The exponent k of the working scale 2^k of a trait's observations.
    static int scale_exponent(const vector& y);

protected:
    long _seed;
    // Observations are held as y / 2^_y_exp.
    int _y_exp;
    long _n;
    vector _Y;
    matrix _X;
    long _X_c;
    matrix _U;
    matrix _U_v;
    lmatrix _U_p;
    lvector _U_r;
    lvector _Uu_c;
    long _U_c;
    long _r;
    vector _alpha;
    matrix _V;
    matrix _ViX;
    matrix _XtViX_inv;
    // Vi = _vi_s I - U _vi_N U' (the U part only when _vi_low_rank).
    enum ViKind { VI_NONE, VI_IDENTITY, VI_DIAGONAL, VI_MORRISON };
    ViKind _vi_kind = VI_NONE;
    vector _vi_w;  // weights of the last init_Vi(w) / morrision_Vi(w)
    double _vi_s = 1.0;
    bool _vi_low_rank = false;
    matrix _vi_N;
    // Whether every entry of _vi_N is finite (Vi_x then sums over the
    // entries of U'x that are not zero); set where _vi_N is made.
    bool _vi_N_finite = true;
    bool N_finite() const;
    matrix _UtU;  // U'U of the random columns
    // Q = Vi - sum_kl A_k C_kl A_l' with the columns A_k = _Q_A[k].
    matrix _Q_A;
    matrix _Q_C;
    matrix _UtQy;
    matrix _H;
    vector _q;
    vector _var_comp;
    lvector _line_of;
    double _line_rho = 0.0;
    matrix _line_sums;
    vector _line_lambda;
    vector _var_se;
    vector _var_p;
    vector _b;
    vector _b_se;
    vector _b_t;
    vector _b_p;
    matrix _e;
    matrix _e_se;
    matrix _e_p;
    long _cross;
    long _var_est_mtd;
    long _fix_est_mtd;
    long _rand_est_mtd;
    // Running value of the trapezoid stages of one integral.
    double _trapzd_s = 0.0;
    // What the last fit kept for combinations: the fixed columns it saw, the
    // jackknife refits (one row per refit; fixed and random apart), or the
    // Gibbs covariances of the spans asked for (row-major) and its N.
    long _fit_p = 0;
    matrix _jk_b, _jk_e;
    std::vector<std::pair<long, long>> _cov_spans;
    lvector _general;
    std::vector<vector> _cov_span_cov;
    long _cov_draws = 0;
    std::vector<std::pair<long, long>> _marg_spans;
    std::vector<vector> _marg_span_cov;
    void forget_combinations();
    // The observations and designs as they stand, kept while a jackknife
    // refits on reduced copies in the members' own storage.
    struct DataCopy {
        vector Y;
        matrix X, U, Uv;
        lmatrix Up;
        lvector Ur;
        long n = 0;
    };
    DataCopy copy_data() const;
    void restore_data(const DataCopy& c);
    // Records [from, to) deleted, the spans ascending and apart.
    typedef std::vector<std::pair<long, long>> Spans;
    // One jackknife refit: the model fitted again, in the members' storage,
    // on the kept copy less the records in cut (variances, then the fixed
    // effects and the random predictions when asked). False, with nothing
    // fitted, when the records left carry no effect column.
    bool refit_without(const DataCopy& full, const Spans& cut, bool fixed, bool random);
    // The random predictions of every factor in one row, factor by factor.
    vector random_row() const;

    // The Gibbs chain of the samplers: the sums of the kept conditional means
    // of every column (fixed, then random), the squared standard error of
    // every column and the first column of every random factor (one entry
    // more: the end).
    // A general effect (a fixed effect, or a level of a general factor) gets
    // the variance of its column in sigma_e^2 B^-1, B the mixed-model
    // equations of the general columns alone (the prior of a general factor
    // on its diagonal): given the other random effects, the general block's
    // posterior is normal with that covariance. So correlated codes (a 0/1
    // or dominance code with the mean, linked QTL) keep the least-squares
    // size of error, while the spread of the random interactions with the
    // environments, which the prior alone splits from a general effect, is
    // not added to it: the report is about the experiment's own
    // environments. Any other random level keeps its mean conditional
    // variance.
    struct GibbsRun {
        long m = 0;
        vector mean_sum;
        vector se2;
        lvector factor_start;
        // Set before the chain: blocks of fixed columns (first, width) whose
        // linear combinations are reported; block_cov[b] gets their width x
        // width covariance (row-major) from the general block.
        std::vector<std::pair<long, long>> blocks;
        std::vector<vector> block_cov;
        // SD of sum_j h[j] theta_(first + j) over block b.
        double combination_se(std::size_t b, const double* h) const;
        // Covariance (row-major) of the combinations M[a] theta over block b:
        // M S M'.
        void combination_cov(std::size_t b, const matrix& M, vector& out) const;
        // The constraint added to the fixed block of W'W (null when none).
        const matrix* C = nullptr;
    };
    // Builds W'W and W'y, adds C (p x p, when given) to the fixed block, takes
    // the start values (MIVQUE, fixed_eff_est, LUP; the console lines only
    // when announced) and runs the 11 N sweeps, keeping every tenth from
    // sweep N on. With sampleVariances the variances are drawn too and
    // summarised into _var_comp, _var_se and _var_p (resized to r + 1 always).
    void gibbs_chain(bool sampleVariances, long N, const matrix* C, bool announce, GibbsRun& run);
    // W'W (C added to its fixed block when given) and W'y of the chain's
    // columns W (fixed, then random); returns their number.
    long gibbs_equations(const matrix* C, matrix& WtW, vector& Wty) const;
    // After a chain of N kept draws on W'W (C: the constraint added to its
    // fixed block, or null): the covariance of every span asked for by
    // keep_covariance. With line levels every Gram matrix of these three is
    // line_gram's.
    void keep_span_covariances(const matrix& WtW, long N, const matrix* C);
    // After a chain on W'W: the marginal covariance of every span asked for
    // by keep_marginal_covariance.
    void keep_marginal_covariances(const matrix& WtW, const matrix* C);
    // The squared SEs of the general columns and the blocks' covariances,
    // from W'W (constraint included) at the components in _var_comp.
    void general_covariance(const matrix& WtW, GibbsRun& run) const;
    // With line levels, after a chain on W'W whose posterior means are
    // theta: the lines' share rho of the residual variance, by one-way
    // analysis of variance of the residuals y - W theta between and within
    // lines (the between-line degrees of freedom less the fixed columns that
    // are constant within lines), and the line sums of every column W_k
    // (_line_sums[line][k]); rho 0 and no sums otherwise.
    void line_share(const vector& theta);
    // B[i][j] = W_a' S^-1 W_b for the columns a = cols[i], b = cols[j], S
    // the residual's correlation with the lines' share rho (1 - rho within,
    // rho between the records of a line); the constraint C (when given) on
    // fixed columns kept as it is. Without a share it is W'W itself.
    void line_gram(const lvector& cols, const matrix& WtW, const matrix* C, matrix& B) const;
    // Records deleted by each refit of the jackknife: consecutive blocks of
    // groupSize records, or, with line levels, each line's records.
    void jackknife_cuts(long groupSize, std::vector<Spans>& cuts) const;
    // Posterior mean, SE, t and p of one effect from the sum of its N kept
    // conditional means and its squared SE (t with N degrees of freedom; an
    // estimate of 0 gets SE 0, t 0 and p 1).
    static void summarise_effect(double mean_sum, double se2, long N, double& est, double& se, double& t,
                                 double& p);

    // b = _XtViX_inv X'V^-1 y from the inverse and V^-1X formed, tested with
    // n - p degrees of freedom when asked.
    void GLS_solve(bool test);

    // Forgets every result of the previous fit (after an edit of the model).
    void clear_results();
    // Diagonal of Q, from the random and fixed columns behind it.
    void diag_Q(vector& out) const;
    // Scale of the floor of the variance components: the first non-zero
    // |y_i| (1 when all are 0), so a zero first observation cannot floor
    // the residual to 0.
    double floor_scale() const;
    // The last step of every MINQUE estimate.
    virtual void floor_var_comp();
    // The MINQUE coefficient matrix H (not inverted) under the current Q.
    void H_matrix();
    // The test rule of the fixed effects with variances v (diagonal of the
    // covariance of b).
    void test_b(const vector& v);
    void index_columns(long first);
    // U'U of the random columns into _UtU.
    void gram_U();
    // _vi_N of V(w)^-1 by the Woodbury identity; false when a weight is
    // negative or w_r is not positive (the caller then updates column by column).
    bool woodbury_Vi(const vector& w);
    // out = U'x (K values), Vi x and Q x (n values each).
    void Ut_x(const double* x, double* out) const;
    // Column c of U (stored sparse) times x.
    double U_col_dot(long c, const double* x) const {
        double s = 0.0;
        for (long e = 0; e < _U_r[c]; ++e) s += _U_v[c][e] * x[_U_p[c][e]];
        return s;
    }
    // t'Vt = sigma_e^2 t't + sum_i sigma_i^2 |U_i't|^2 at the current
    // components, given tt = t't.
    double V_form(const double* t, double tt) const;
    void Vi_x(const double* x, double* out) const;
    void Q_x(const double* x, double* out) const;
    // tr(QQ) from the K + p columns behind Q.
    double trace_QQ() const;
    // U_i'Qy per factor (the residual's: Qy) and their sums of squares.
    void Qy_products(matrix& UtQy, vector& q) const;
    // The same for observations y of the model's length.
    void Qy_products(const vector& y, matrix& UtQy, vector& q) const;
    // Back to the units of the imported observations: effects and their
    // SEs scale with y, variances with y^2. Exact (power of two).
    double to_y_units(double v) const { return std::ldexp(v, _y_exp); }
    double to_y2_units(double v) const { return std::ldexp(v, 2 * _y_exp); }
    vector to_y_units(const vector& v) const;
    vector to_y2_units(const vector& v) const;
    matrix to_y_units(const matrix& m) const;
};

#endif
