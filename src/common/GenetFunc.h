// Map distance (cM) to recombination fraction. The only place in the system
// where a distance becomes a fraction; g_map_function picks the function.
#ifndef VARNEX_COMMON_GENETFUNC_H
#define VARNEX_COMMON_GENETFUNC_H

namespace GenetFunc {

double haldance(double d);
double haldance_wadington(double d);
double kosambi(double d);
double r(double d);

}  // namespace GenetFunc

#endif
