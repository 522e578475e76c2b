/*
 * Runs the map builder as a chain in which the steps read what earlier ones stored, from marker
 * classes to ordered groups, and turns _order into output columns with the distance to the
 * preceding marker.
 */
#include "linkage/Crosslinkage.h"

void Crosslinkage::Run() {
    DetectMarType();
    Selectmarker();
    MLAlgrithm(_mk_genotype);
    _distance = TransGenDistance(_rf);
    Grouping();
    _order = _order_method == 0 ? Ordering(_groups, _distance) : Order(_groups, _distance);
    Grouperase();
}

void Crosslinkage::Putoutfile() {
    std::vector<std::vector<OutColumn>> groups;
    for (const std::vector<int>& g : _order) {
        std::vector<OutColumn> cols;
        for (std::size_t k = 0; k < g.size(); ++k) {
            const std::size_t m = static_cast<std::size_t>(g[k]);
            const double d =
                k == 0 ? 0.0 : _distance[static_cast<std::size_t>(g[k - 1])][m];
            // The column keeps pointers into _mk_name and _mk_genotype, so neither may change
            // before write_output returns.
            cols.push_back(OutColumn{&_mk_name[m], &_mk_genotype[m], d});
        }
        groups.push_back(cols);
    }
    write_output(groups, nullptr);
}
