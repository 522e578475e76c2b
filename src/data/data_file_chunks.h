// The chunks of a block of the data file in the system's own format (the
// text up to each semicolon), as the readers of its marker block and of its
// trait block take them.
#ifndef VARNEX_DATA_DATA_FILE_CHUNKS_H
#define VARNEX_DATA_DATA_FILE_CHUNKS_H

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace data_file {

// Reads the chunks of a block (text up to each semicolon) as the spans of
// their words; returns false at the end of the file. Chunks without words
// are skipped. A loaded file is split where it lies; any other stream's
// chunk is held in hold.
bool next_chunk(std::istream& in, std::string& hold, std::vector<std::string_view>& words);

// The same chunks as words; the list keeps its strings.
bool next_chunk(std::istream& in, std::vector<std::string>& words);

}  // namespace data_file

#endif
