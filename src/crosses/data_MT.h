// A multi-way cross of F founder lines whose marker genotypes are written in
// founder terms: one founder code for a genotype homozygous for that founder's
// allele, two for a founder pair (the codes are declared by the data file's
// _MarkerCode line, e.g. P1=A P2=B P3=C P4=D Conjunction=/). With F founders
// there are G = F + F(F-1)/2 genotype classes: the F homozygous founders, then
// the pairs (0,1), (0,2), ..., (F-2,F-1).
//
// The engines get founder-allele columns (additive founder effects) and
// founder-pair columns (dominance) of a putative QTL from the class
// probabilities of every individual, walked along both sides of the locus.
//
// Markers where founders carry one allele cannot tell them apart: those
// founders form an allele group led by its lowest founder, and frequencies,
// transition matrices and observed genotypes are merged onto the leader.
//
// Filled on the main thread, then only read: the class frequencies and pair
// centring weights of a coefficient call are working values of that call
// (on the stack), and the step matrices between neighbouring markers sit in
// a read-only table built after reading, so the scans may query the object
// from many threads.
#ifndef VARNEX_CROSSES_DATA_MT_H
#define VARNEX_CROSSES_DATA_MT_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/data.h"

class data_MT : public virtual data {
public:
    using Group = std::vector<long>;
    using TextTable = std::vector<std::vector<std::vector<std::string>>>;

    // Key names of the _MarkerCode line: P1 .. P8 name founders 0 .. 7.
    static const std::vector<std::string> _mk_type_MT;

    // Largest founder count of any design and the class count it gives.
    static constexpr long MAX_FOUNDERS = 16;
    static constexpr long MAX_CLASSES = MAX_FOUNDERS + MAX_FOUNDERS * (MAX_FOUNDERS - 1) / 2;

    std::vector<std::string> _geno_codes;  // founder codes, then pair codes, in class order
    std::vector<std::string> _founder_name;
    std::vector<char> _founder_code;
    std::vector<std::vector<long>> _pair_index;                  // F x F: class of a founder pair
    TextTable _founder_geno;                                     // [chromosome][founder][marker]
    TextTable _indi_geno;                                        // [chromosome][individual][marker]
    TextTable _strain_geno_MT;                                   // the strains of an intercross, set aside
    std::vector<std::vector<std::vector<Group>>> _allele_group;  // [chromosome][marker] -> groups
    std::vector<double> _delta;                                  // pair centring weights of the last init_delta
    bool _homo = false;
    std::string _conjunction;

    data_MT();
    data_MT(long form, long popu_type, const std::vector<long>& path);
    ~data_MT() override;

    void read_data_file_VNK(const std::string& path) override;
    void GetAEffHomo(std::vector<std::vector<long>>& out, long chr, long mk) const override;
    using data::calcu_pk;
    using data::calcu_pL;
    using data::calcu_pR;
    using data::X_mk_A;
    using data::X_mk_D;
    using data::xA;
    using data::xD;
    void X_mk_A(long t, std::vector<std::vector<std::vector<double>>>& out) const override;
    void X_mk_D(long t, std::vector<std::vector<std::vector<double>>>& out) const override;
    void xA(std::vector<std::vector<double>>& out, long t, long chr, long mk, double rL, double rR) const override;
    void xD(std::vector<std::vector<double>>& out, long t, long chr, long mk, double rL, double rR) const override;
    // Class probabilities (G) of individual indi at a locus between mkL and
    // mkR, rL and rR from them; mk0 = the marker the locus sits on, or -1.
    // The class frequencies are those of calcu_qk at mk0.
    void calcu_pk(std::vector<double>& p, long indi, long chr, long mkL, long mkR, double rL, double rR,
                  long mk0) const override;
    // Likelihoods of the genotypes right (left) of a locus r from marker mk.
    void calcu_pR(std::vector<double>& p, long indi, long chr, long mk, double r, long mk0) const override;
    void calcu_pL(std::vector<double>& p, long indi, long chr, long mk, double r, long mk0) const override;
    // k counts markers over all chromosomes from 0.
    bool left_LG_edge(long k) const override;
    bool right_LG_edge(long k) const override;
    // Orders stratified by the environments that the trait's kept
    // observations occur in.
    void GenertPermuSeq(long t, std::vector<std::vector<long>>& orders, long n) const override;
    std::shared_ptr<const PermuKernel::Table> PermuTable(long t, long P, long n) const override;
    void PermuAhead(long t, long P) const override;

    // _delta = the centring weights of marker mk (-1: no groups).
    void init_delta(long chr, long mk);
    // Founder-allele contents (F) and pair coefficients (F(F-1)/2) of a marker,
    // with the frequencies and weights of that marker.
    std::vector<double> xA_Mk(long indi, long chr, long mk) const;
    std::vector<double> xD_Mk(long indi, long chr, long mk) const;

    // ---- founder codes ----
    void make_mk_codon(const std::vector<std::string>& words);
    void init_mktype();
    // Every character of every allele part is a founder code ("." too).
    bool split_mk_type(std::string text) const;
    // Founders (ascending) of the founder-code characters of text; "." gives {-1}.
    long split_mk_type(std::string text, std::vector<long>& founders) const;
    // Canonical genotype code of text (C/A -> AC, B/B -> B, ./A -> ".").
    std::string Mk_min(std::string text) const;

    // ---- after reading ----
    // Builds the genotype class of every individual and marker (observed
    // texts of a group member read as the leader's) and the step tables of
    // the walks. The reader calls it; an object filled in memory must too.
    void index_genotypes();
    // Class of individual indi at marker mk after the group merge; -1 missing.
    long geno_class(long chr, long indi, long mk) const {
        return _class_of[chr][static_cast<std::size_t>(indi * _mk_num_per_LG[chr] + mk)];
    }
    long class_num() const { return _cross_category + _cross_category * (_cross_category - 1) / 2; }
    // Classes the walks carry: the founders only in homozygous lines.
    long walk_classes() const { return _homo ? _cross_category : class_num(); }
    // Class frequencies at marker mk (-1: unmerged) into q[0 .. G-1].
    void calcu_qk_mk(long chr, long mk, double* q) const;
    // Centring weights of marker mk (-1: none) into w[0 .. F(F-1)/2 - 1].
    void delta_of(long chr, long mk, double* w) const;

    // The founder count the design's matrices are built for; 0 for any
    // power of two from 2 to 16.
    virtual long design_founders() const;

    // Working buffers of one probability walk (stack or thread-owned).
    struct Walk {
        long n = 0;
        const double* firstL = nullptr;  // step from the locus to the left marker
        const double* firstR = nullptr;  // ... to the right marker
        double* bufL = nullptr;          // n x n, where the first steps are computed
        double* bufR = nullptr;
        double* u = nullptr;  // n each
        double* w = nullptr;
        double* L = nullptr;
        double* R = nullptr;
    };

protected:
    // T (n x n, n = walk_classes()): the step from position `from` (a marker,
    // or -1) to marker `to`, r apart: the design matrix with rows merged at
    // `from` and normalised, columns merged at `to`. No heap allocation.
    virtual void step_matrix(double* T, long chr, double r, long from, long to) const;
    // Merges entries of v (classes below n, v[k * stride]) by the groups of a marker.
    void merge_vector(double* v, long stride, long n, long chr, long mk) const;

    // Read-only step tables: _step_right[chr] holds, for every marker j >= 1,
    // the step from j - 1 to j; _step_left[chr] for every j + 1 < markers the
    // step from j + 1 to j; n x n each.
    std::vector<std::vector<double>> _step_right, _step_left;
    std::vector<std::vector<std::int16_t>> _class_of;  // [chromosome][individual * markers + marker]

private:
    // Likelihoods u[0 .. n-1] of the codes on one side, starting at marker mk
    // with the step matrix `first`.
    void side(double* u, double* w, const double* first, long indi, long chr, long mk, bool rightward) const;
    // p = class probabilities; first matrices and q given.
    void first_steps(Walk& wk, long chr, long mkL, long mkR, double rL, double rR, long mk0) const;
    void class_probs(double* p, Walk& wk, long indi, long chr, long mkL, long mkR, long mk0, const double* q) const;
    void marker_probs(double* p, Walk& wk, long indi, long chr, long mk, const double* q) const;
    void founder_content(const double* p, double* a) const;
    void marker_allele(double* a, Walk& wk, long indi, long chr, long mk, const double* q) const;
    void marker_pair(double* w, Walk& wk, long indi, long chr, long mk, const double* q, const double* delta) const;
    void check_locus(long indi, long chr, long mkL, long mkR, double rL, double rR, long mk0) const;
    void one_side(std::vector<double>& p, long indi, long chr, long mk, double r, long mk0, bool right) const;
    void check_indexed() const;
    void check_founders(const std::string& word) const;
    // Pieces of the data-file reader: the header with its checks and the code
    // tables, then the marker block (founder rows, then the individuals,
    // whose genotypes must be of the tables).
    void read_cross_header(std::istream& in, const std::string& path);
    void read_founder_block(std::istream& in);
    std::string canonical_text(const std::string& text) const;
    void build_allele_groups();
};

#endif
