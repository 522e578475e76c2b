// Packing of two quarter-step values into one byte, under both of its names.
#include "snp/ftz_compress.h"

#include "snp/MCIM_S.h"

namespace {

// The nibble of v: trunc(4 v) + 4, refused when it is not 0..15.
int nibble(float v, const char* refusal) {
    const double q = 4.0 * static_cast<double>(v);
    // Truncation toward zero keeps -5 < q < 12 inside -4..11; NaN fails both.
    if (!(q > -5.0 && q < 12.0)) throw refusal;
    return static_cast<int>(q) + 4;
}

int pack(float a, float b, const char* refusal) {
    return (nibble(a, refusal) << 4) | nibble(b, refusal);
}

}  // namespace

int ftz_compress(float a, float b) {
    return pack(a, b, "Value outside -1.0 .. 2.75 can not be packed! ftz_compress");
}

int ftz_compress_(float a, float b) {
    return pack(a, b, "Value outside -1.0 .. 2.75 can not be packed! ftz_compress_");
}

void ftz_uncompress_(float& a, float& b, unsigned char c) {
    a = static_cast<float>(((c >> 4) - 4) * 0.25);
    b = static_cast<float>(((c & 15) - 4) * 0.25);
}
