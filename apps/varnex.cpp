// Entry point of the mapping command.
#include "engine/Varnex.h"
#include "engine/VarnexCMD.h"

int main(int argc, char** argv) { return VarnexCMD::main_entry(argc, argv, run_MCIM); }
