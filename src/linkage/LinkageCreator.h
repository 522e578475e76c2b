// Chooses the analysis class of the linkage-map builder for a marker data file.
#ifndef VARNEX_LINKAGE_LINKAGECREATOR_H
#define VARNEX_LINKAGE_LINKAGECREATOR_H

#include <string>

class Linkage;
class mk_data;

class LinkageCreator {
public:
    // A new analysis object for the population in file; the caller owns it.
    static Linkage* MallocLinkage(const std::string& file, mk_data* data);
};

#endif
