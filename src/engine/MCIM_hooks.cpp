// Base versions of the full-model, report and prediction operations of the
// interval engine. The run reaches them after the 1D scan; derived engines and
// the report writer give them their content.
#include "engine/MCIM.h"

void MCIM::output(std::ostream&, long, long, bool, bool) {}

void MCIM::full_mdl(long) {
    _QTL_num.assign(static_cast<std::size_t>(_trait_num), 0);
    for (long t = 0; t < _trait_num; ++t) {
        _QTL_num[t] = static_cast<long>(_QTL_itvl[t].size());
        RearrangeQTL(t);
    }
}

void MCIM::OutputCofEff(long, long) {}
void MCIM::O_QTLHeadLine(long, long, long) {}
void MCIM::CalcuRC(long, Vec&) {}
void MCIM::CalcuCoeff() {}
void MCIM::OutputRC(long, long) {}
void MCIM::OutputVarComp(long, long) {}
void MCIM::Out_Config(std::ostream&, long) const {}
void MCIM::output_resid(std::ostream&, long) const {}
