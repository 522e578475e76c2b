// Access to the builder's working fields for the tests, and small marker
// data files written on the fly.
#ifndef VARNEX_TESTS_LINKAGE_FIXTURE_H
#define VARNEX_TESTS_LINKAGE_FIXTURE_H

#include <string>
#include <vector>

#include "linkage/CrossDH.h"
#include "linkage/CrossElse.h"
#include "linkage/CrossRI.h"
#include "linkage/Linkage.h"
#include "linkage/NocrossBC1.h"
#include "linkage/NocrossF2.h"
#include "test_util.h"

// Opens the protected fields and helpers of an analysis class.
template <class Base>
struct Open : Base {
    using Base::_cross_over;
    using Base::_distance;
    using Base::_eps;
    using Base::_exp_cod;
    using Base::_exp_dom1;
    using Base::_exp_dom2;
    using Base::_gen_path;
    using Base::_group_crit;
    using Base::_group_dist;
    using Base::_groups;
    using Base::_indi_indx;
    using Base::_link_ratio;
    using Base::_linked;
    using Base::_map_file;
    using Base::_data_file;
    using Base::_map_func;
    using Base::_mk_class;
    using Base::_mk_codon;
    using Base::_mk_genotype;
    using Base::_mk_name;
    using Base::_mk_num;
    using Base::_order;
    using Base::_order_method;
    using Base::_pair_prob;
    using Base::_pair_rec;
    using Base::_popu_type;
    using Base::_r_method;
    using Base::_r_step;
    using Base::_rf;
    using Base::_sl_flt;
    using Base::_sl_group;
    using Base::_sl_sex;
    using Base::pair_counts;
    using Base::pair_type;

    // The state Initialize and ReadConfig leave with the default settings,
    // without a marker data file.
    void defaults(int popu_type, std::vector<std::vector<int>> path = {}) {
        this->_cross_over = true;
        this->_popu_type = popu_type;
        this->_gen_path = path;
        this->_eps = 1e-6;
        this->_r_step = 0.001;
        this->_sl_flt = 0.05;
        this->_sl_group = 0.05;
        this->_map_func = 1;
        this->_link_ratio = 0.1;
        this->_mk_codon = {'A', 'B', 'H', 'D', 'C'};
        this->_pair_prob.clear();
        for (int t = 0; t < 7; ++t) this->_pair_prob.push_back(std::vector<double>(Linkage::PAIR_CLASSES[t], 0.0));
        this->_pair_rec = this->_pair_prob;
        this->_exp_cod.assign(3, 0.0);
        this->_exp_dom1.assign(2, 0.0);
        this->_exp_dom2.assign(2, 0.0);
    }
};

// A marker data file of the builder with the given header and rows (one
// string of codes per individual, sex code 0).
inline std::string marker_file(const std::string& name, const std::string& popu, const std::vector<std::string>& rows,
                               const std::string& codes = "P1=A P2=B F1=H", const std::string& sex = "") {
    const std::size_t m = rows.empty() ? 0 : rows[0].size();
    std::string t = "_Population " + popu + "\n_Genotypes " + std::to_string(rows.size()) + "\n_TotalMarker " +
        std::to_string(m) + "\n_MarkerCode " + codes + "\n*MarkerBegin*\nind sex";
    for (std::size_t k = 0; k < m; ++k) t += " M" + std::to_string(k + 1);
    t += "\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        t += "i" + std::to_string(i + 1) + " " + (sex.empty() ? '0' : sex[i]);
        for (char c : rows[i]) t += std::string(" ") + c;
        t += "\n";
    }
    t += "*MarkerEnd*\n";
    return testutil::scratch_file(name, t);
}

#endif
