// The shared test doubles live in tests/doubles/; this name stays for older includes.
#include "doubles/fake_map.h"
