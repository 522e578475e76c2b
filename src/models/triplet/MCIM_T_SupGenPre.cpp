// Genotype predictions of the triplet engine. The base engine's predictions
// carry the triplet terms (AAA and, with dominance, DDD) beside the QTL and
// pair terms; this engine adds the triplets' loci to the prediction loci, so
// that superior lines, parents and individual values include them.
#include "models/triplet/MCIM_T.h"

void MCIM_T::InitGen() {
    MCIM_I::InitGen();
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _sg_gen_5.resize(T);
    for (std::size_t t = 0; t < T; ++t) {
        const long tt = static_cast<long>(t);
        _sg_gen_5[t].assign(3, LVec());
        for (long k = 0; k < TriNum(tt); ++k) {
            for (int m = 0; m < 3; ++m)
                _sg_gen_5[t][m].push_back(PredLocus(tt, _tri_itvl[t][m][k], _tri_pos[t][m][k]));
        }
    }
    ParentGenCodes();
}
