// Two quarter-step values packed into one byte: the high nibble holds the
// first, the low nibble the second, each as trunc(4 v) + 4, so a nibble
// stands for one of -1.0, -0.75, ..., 2.75 (nibble 4 is 0.0).
#ifndef VARNEX_SNP_FTZ_COMPRESS_H
#define VARNEX_SNP_FTZ_COMPRESS_H

// The packed byte in the low byte of the result. A value whose truncated
// quarter-step count does not fit its nibble (3.0 and above, -1.25 and
// below, NaN) is refused: it would spill into the other nibble.
int ftz_compress(float a, float b);

// The two values of a packed byte.
void ftz_uncompress_(float& a, float& b, unsigned char c);

#endif
