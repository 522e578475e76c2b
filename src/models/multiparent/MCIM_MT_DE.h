// Interval engine of four-founder IF2RI and RIX tried in two or more
// environments: every QTL carries the founder groups and founder-pair groups
// of the dominance engine and, as further random groups, each of them in
// every environment (A1E1 ... AFEm, D12E1 ..., environment outer). The 1D
// scan tests a position through the dominance engine's founder and pair
// columns in every environment apart. The report holds three effect tables:
// the founder table (A, D), the environment table (AE, DE) and, for the
// default report of derived engines, both in one row.
#ifndef VARNEX_MODELS_MULTIPARENT_MCIM_MT_DE_H
#define VARNEX_MODELS_MULTIPARENT_MCIM_MT_DE_H

#include <ostream>

#include "models/multiparent/MCIM_MT_D.h"
#include "models/multiparent/MCIM_MT_E.h"

class MCIM_MT_DE : public MCIM_MT_D, public virtual MCIM_MT_E {
public:
    MCIM_MT_DE(data* d, mk_slct* partner);
    ~MCIM_MT_DE() override;

    // Column e |Q| + c: column c of the dominance engine's columns Q (founder
    // columns, then pair columns) times the indicator of environment e.
    // Called from the scan's threads.
    void constr_QTL_mat(long t, long k, double pos, Mat& X) const override;
    void full_mdl(long precision) override;
    // The head lines of the founder table (location, A1 ... AF, D12 ...),
    // the environment table (location, A1E1 ..., D12E1 ...) and the one
    // with both.
    void O_QTLHeadLine(long t, long loc_width, long width) override;
    // "_1D_heritability": h^2(a), h^2(d), then h^2(ae) and h^2(ae1) ...,
    // h^2(de) and h^2(de1) ... of every kept QTL.
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // The founder and environment tables, each under "_1D_effect" (the
    // environment table's only when the founder table printed none); no
    // prediction sections.
    void output(std::ostream& out, long precision, long width, bool plot_blocks, bool F_values) override;
    // VarComp, the founder and pair heritabilities (CalcuFixRC), then those
    // of the by-environment groups (CalcuRandRC) and their totals.
    void CalcuRC(long t);
    // Adds to the by-environment shares (each QTL's ae and de rows, each
    // shown pair's aae row, and their totals) what the records' genotype
    // probabilities leave open of them, environment by environment.
    void open_env_shares(long t);
    using MCIM_MT_E::CalcuRC;

protected:
    // For derived engines: the most-derived class builds the virtual bases.
    MCIM_MT_DE();
    // The by-environment head cells of the founders (A1E1 ...) and pairs
    // (D12E1 ...), environment outer.
    std::string env_head_cells(long width) const;
};

#endif
