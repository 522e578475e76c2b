#include "stats/BackgroundModel.h"

#include <memory>

#include "common/GlobVarb.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model.h"

namespace BackgroundModel {

Hend3_ST* F_test(const Tables& b, long t, long perm) {
    std::unique_ptr<Hend3_ST> h(perm >= 1 ? new Hend3_Permu(perm) : new Hend3_ST());
    h->PushBackY(b.y[t]);
    h->Init();
    h->PushBackX(b.mean[t]);
    if (b.cof_num > 0) h->PushBackX(b.cof[t]);
    if (g_Block && b.rep_num >= 2) h->PushBackX(b.block[t]);
    if (b.env_num >= 2) h->PushBackX(b.env[t]);
    return h.release();
}

mixed_model* mixed(const Tables& b, long t) {
    std::unique_ptr<mixed_model> m(new mixed_model());
    m->import_data(b.y[t]);
    m->push_back_X(b.mean[t]);
    if (g_Block && b.rep_num > 1) m->push_back_U(b.block[t]);
    if (b.env_num > 1) m->push_back_U(b.env[t]);
    m->set_method(5, 1, 1);
    return m.release();
}

}  // namespace BackgroundModel
