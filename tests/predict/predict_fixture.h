// The shared test doubles live in tests/doubles/; this name stays for older includes.
#include "doubles/predict_engines.h"
