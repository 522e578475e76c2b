// Raw marker genotypes of one population, as the linkage-map builder reads
// them: population name, counts, genotype codes, marker names, and per
// individual its name, sex code and one code per marker.
#ifndef VARNEX_LINKAGE_MK_DATA_H
#define VARNEX_LINKAGE_MK_DATA_H

#include <iosfwd>
#include <string>
#include <vector>

namespace InputText {
class InputFile;
}

class mk_data {
public:
    // Code names in slot order: every code table of the builder uses it.
    static const std::vector<std::string> _mk_type;

    mk_data();
    explicit mk_data(const std::string& file);
    virtual ~mk_data();

    void read_data_file(const std::string& file);
    void make_mk_codon(const std::vector<std::string>& words);

    int get_ttl_mk_num() const { return _ttl_mk_num; }
    std::vector<char> get_mk_codon() const { return _mk_codon; }
    std::vector<std::string> get_mk_name() const { return _mk_name; }
    std::vector<std::string> get_indi_indx() const { return _indi_indx; }
    std::vector<char> get_indi_sex() const { return _indi_sex; }
    std::vector<std::vector<char>> get_mk_genotype() const { return _mk_genotype; }
    const std::string& popu_name() const { return _popu_name; }

    // 1 DH, 2 RI, 3 F2-like, 4 backcross to P1, 5 backcross to P2, 6 a path
    // of selfing and backcross generations spelled out by the name.
    int PopuType() const;
    // True when no individual carries a sex code, so both sexes recombine.
    bool HaveCrossOver() const;
    // Generation codes of the name: F 1 (selfing), B1 2, B2 3.
    void BCxFyPopuCode(std::vector<int>& path) const;

private:
    // The declarations before *MarkerBegin*, each checked.
    void read_declarations(std::istream& in);
    // The marker block: the row of marker names, then one row an individual.
    void read_marker_rows(InputText::InputFile& in);

    std::string _popu_name;
    int _indi_num = 0;
    int _ttl_mk_num = 0;
    std::vector<char> _mk_codon;
    std::vector<std::string> _mk_name;
    std::vector<std::string> _indi_indx;
    std::vector<char> _indi_sex;
    std::vector<std::vector<char>> _mk_genotype;
};

#endif
