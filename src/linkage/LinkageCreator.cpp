/*
 * Builds its own mk_data from the file, without using the argument, and picks the class from it:
 * type 3 matters without crossing-over, types 1 and 2 with it.
 */
#include "linkage/LinkageCreator.h"

#include <memory>

#include "linkage/CrossDH.h"
#include "linkage/CrossElse.h"
#include "linkage/CrossRI.h"
#include "linkage/NocrossBC1.h"
#include "linkage/NocrossF2.h"
#include "linkage/mk_data.h"

Linkage* LinkageCreator::MallocLinkage(const std::string& file, mk_data*) {
    std::unique_ptr<mk_data> d(new mk_data(file));
    const int type = d->PopuType();
    if (!d->HaveCrossOver()) {
        if (type == 3) return new NocrossF2();
        return new NocrossBC1();
    }
    if (type == 1) return new CrossDH();
    if (type == 2) return new CrossRI();
    return new CrossElse();
}
