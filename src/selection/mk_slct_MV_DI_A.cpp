/*
 * Joins dominance interval columns to the inherited pair selector, adding only construction.
 */
#include "selection/mk_slct_MV_DI_A.h"

mk_slct_MV_DI_A::mk_slct_MV_DI_A(data* d) : mk_slct(d), mk_slct_MV(), mk_slct_I(), mk_slct_MV_D(), mk_slct_MV_I() {}

mk_slct_MV_DI_A::mk_slct_MV_DI_A() = default;

mk_slct_MV_DI_A::~mk_slct_MV_DI_A() = default;
