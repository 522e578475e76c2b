#include "linkage/LinkageCreator.h"

#include <memory>

#include "linkage/CrossDH.h"
#include "linkage/CrossElse.h"
#include "linkage/CrossRI.h"
#include "linkage/mk_data.h"

Linkage* LinkageCreator::MallocLinkage(const std::string& file, mk_data*) {
    std::unique_ptr<mk_data> d(new mk_data(file));
    const int type = d->PopuType();
    if (!d->HaveCrossOver()) throw "Sex-coded linkage analysis is not available in this version!";
    if (type == 1) return new CrossDH();
    if (type == 2) return new CrossRI();
    return new CrossElse();
}
