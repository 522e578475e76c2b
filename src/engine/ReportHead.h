// The opening lines of every mapping report.
#ifndef VARNEX_ENGINE_REPORTHEAD_H
#define VARNEX_ENGINE_REPORTHEAD_H

#include <ostream>

namespace RptFunc {

// "// Result file of Varnex" and, with replicated lines (rep_num >= 2), a
// line that says the basis of the tests, effects and heritabilities: line
// means (replications averaged) or single records (replications kept as
// blocks).
void report_head(std::ostream& os, long rep_num);

}  // namespace RptFunc

#endif
