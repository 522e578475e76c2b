// The settings file "varnex.conf": commented key-value lines with the
// settings of linkage-map construction and QTL mapping, which a user edits.
// The reader checks every value against its range and stops with a message
// at the first bad one; a missing file is created with the current values.
#ifndef VARNEX_COMMON_CONFIG_H
#define VARNEX_COMMON_CONFIG_H

namespace config {

// Writes the current values to path. Throws "Can not create the
// configuration file "varnex.conf"!" when the file cannot be written.
void write_config(int unused, const char* path);

// Reads "varnex.conf" in the working directory (flag 0) or in the folder dir
// (flag non-zero). Refused values throw "Invalid option after "<key>" in the
// config file!"; a numeric value out of its range has been stored by then.
void read_config(int flag, const char* dir);

}  // namespace config

#endif
