#include "common/OmpThreads.h"

#include <omp.h>

namespace OmpThreads {

long max_threads() {
    const long limit = omp_get_thread_limit();
    return limit > 0 && limit < MAX_THREADS ? limit : MAX_THREADS;
}

void bound_default(std::ostream& out) {
    const long asked = omp_get_max_threads();
    if (asked <= max_threads()) return;
    out << "Warning: OMP_NUM_THREADS asks for " << asked << " threads; " << max_threads() << " are used.\n";
    omp_set_num_threads(static_cast<int>(max_threads()));
}

}  // namespace OmpThreads
