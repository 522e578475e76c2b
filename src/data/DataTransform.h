// The data converter: turns the genotype exports of two outside sources into
// a map file and a data file of the own formats. Source 0 is a marker-row
// export (one row per marker, one genotype word per strain, code lines
// "@mat", "@pat", "@het"), source 1 a strain-row export (marker names,
// chromosome and position lines, then one row per strain). With source 0 a
// cross table can turn the strains into recombinant inbred intercrosses.
//
// One object converts one data set: the readers append to its lists.
#ifndef VARNEX_DATA_DATATRANSFORM_H
#define VARNEX_DATA_DATATRANSFORM_H

#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class DataTransform {
public:
    long _source = 0;
    std::vector<std::vector<std::string>> _geno;  // source 0: per marker; source 1: per strain
    std::vector<std::string> _code;               // maternal, paternal, heterozygote
    std::vector<long> _chr;
    std::vector<std::string> _mk_name;
    std::vector<double> _pos;
    std::vector<std::vector<double>> _dst;
    std::vector<std::string> _strain;
    std::vector<std::string> _obs_name;
    std::vector<std::string> _trait_name;
    std::vector<std::vector<std::string>> _trait;
    std::vector<std::pair<long, long>> _cross;

    DataTransform() = default;
    virtual ~DataTransform() = default;

    void TransformNormal(long source, const std::string& geno, const std::string& trait, const std::string& map,
                         const std::string& data);
    void TransformRIX(long source, const std::string& geno, const std::string& cross, const std::string& map,
                      const std::string& data);
    void ReadGNKFile(const std::string& path);
    void ReadJaxFile(const std::string& path);
    void ReadTraitData(const std::string& path);
    void ReadRIXCrossInfo(const std::string& path);
    void ConstrDstMat();
    void SaveFile(const std::string& map, const std::string& data);
    void OMkData(std::ostream& out) const;

private:
    // Refuses a trait table whose observations are not strains of the
    // genotype file, or that holds no trait.
    void CheckObservations(const std::string& trait) const;

    std::string _geno_path;           // the genotype export, for messages
    std::vector<long> _geno_line;     // source 0: the file line of each marker row
};

// The console dialogue: asks for the source, the kind of conversion and the
// file names on in, writes the prompts to out. Outputs that name an input
// (or each other) are refused before anything is opened.
void RunDataTransform(std::istream& in, std::ostream& out);
void RunDataTransform();

#endif
