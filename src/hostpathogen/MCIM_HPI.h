// Host-pathogen mapping: a console that asks for the host and pathogen map
// and data files and a report file, and the run that maps the paired
// population with the ordinary interval engines (host QTL, pathogen QTL and
// host-by-pathogen pairs as QTL and epistatic pairs of the joint genome).
#ifndef VARNEX_HOSTPATHOGEN_MCIM_HPI_H
#define VARNEX_HOSTPATHOGEN_MCIM_HPI_H

#include <iostream>
#include <string>
#include <vector>

// The dialogue, then run_MCIM_HPI; ends with the completion line.
void MCIM_HPI_console(std::istream& in = std::cin, std::ostream& out = std::cout);

// a[1] host map, a[2] pathogen map, a[3] host data, a[4] pathogen data,
// a[5] report file (a[0] is not used). Throws on failure; the report is
// replaced only by a whole run.
void run_MCIM_HPI(const std::vector<std::string>& a);

#endif
