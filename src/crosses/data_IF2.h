// Immortalized F2: crosses between recombinant inbred lines.
#ifndef VARNEX_CROSSES_DATA_IF2_H
#define VARNEX_CROSSES_DATA_IF2_H

#include "crosses/data_F2.h"

class data_IF2 : public data_F2 {
public:
    data_IF2();
    data_IF2(long form, long popu_type, const std::vector<long>& path);
    ~data_IF2() override;

    bool _sib_lines = false;  // the lines were bred by sib mating

protected:
    Mat3 full_matrix(double r) const override;
};

#endif
