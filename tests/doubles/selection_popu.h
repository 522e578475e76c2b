// The selector tests' population (FakePopu: a map given directly, the trait
// data set by the test) and a probe that opens a selector's tables.
#ifndef VARNEX_TESTS_DOUBLES_SELECTION_POPU_H
#define VARNEX_TESTS_DOUBLES_SELECTION_POPU_H

#include <vector>

#include "doubles/fake_popu.h"
#include "selection/mk_slct.h"

using Mat = std::vector<std::vector<double>>;

// Opens the selector's tables to the tests, which drive the steps one by one.
template <class Base>
class Probe : public Base {
public:
    explicit Probe(data* d) : Base(d) { this->_data = d; }
    using Base::_itvl;
    using Base::_itvl_num;
    using Base::_F_1D;
    using Base::_P_1D;
    using Base::_max_F_1D;
    using Base::_df1_1D;
    using Base::_df2_1D;
    using Base::_F_crt_1D;
    using Base::_P_crt_1D;
    using Base::_slct_itvl;
    using Base::_itvl_X;
};

#endif
