/*
 * Converts cM to a fraction that is 0 at distance 0 and levels off at 0.5; r reads g_map_function
 * on every call.
 */
#include "common/GenetFunc.h"

#include <cmath>

#include "common/GlobVarb.h"

namespace GenetFunc {

double haldance(double d) {
    if (d < 0) throw "Illegal distance value! GenetFunc::haldance";
    return 0.5 * (1.0 - std::exp(d * (-2.0) / 100.0));
}

double haldance_wadington(double d) {
    if (d < 0) throw "Illegal distance value! GenetFunc::haldance_wadington";
    const double h = 0.5 * (1.0 - std::exp(d * (-2.0) / 100.0));
    const double t = h + h;
    // Haldane's h becomes 2h / (1 + 2h): 10 cM gives 0.181 / 1.181, about 0.153.
    return t / (1.0 + t);
}

double kosambi(double d) {
    const double e = std::exp((d + d) / 100.0);
    const double ei = 1.0 / e;
    // Equals 0.5 * tanh(2d / 100): 10 cM gives about 0.099.
    return (e - ei) * 0.5 / (e + ei);
}

double r(double d) {
    switch (g_map_function) {
        case 0: return haldance(d);
        case 1: return haldance_wadington(d);
        case 2: return kosambi(d);
        default: throw "Illegal map GenetFunc! GenetFunc::r";
    }
}

}  // namespace GenetFunc
