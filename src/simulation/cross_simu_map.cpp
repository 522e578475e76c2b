// The map section of the parameter-setting file: a map drawn from chromosome,
// marker and interval settings, or a map file of the system's own format.
#include <cmath>
#include <limits>
#include <memory>

#include "common/StatFunc.h"
#include "common/StrFunc.h"
#include "data/data.h"
#include "simulation/cross_simu.h"
#include "simulation/simu_text.h"

using simu_text::S;
using simu_text::upper;
using simu_text::value_line;
using simu_text::whole;

namespace {

void name_markers(std::vector<std::string>& names, long total) {
    names.clear();
    names.reserve(static_cast<std::size_t>(total));
    for (long k = 1; k <= total; ++k) names.push_back("MK" + S(k));
}

}  // namespace

void cross_simu::read_map_info(std::istream& in) {
    if (!StrFunc::goto_str(in, "_EXISTED_LINKAGE_MAP")) throw "Can not find the key word \"_existed_linkage_group\"!";
    const std::string rest = simu_text::rest_of_line(in);
    std::vector<std::string> pieces;
    StrFunc::split_string(rest, pieces, " ,\t;\n\r");
    if (pieces.empty()) throw "Can not find string after the key word \"_existed_linkage_group\"!";
    if (upper(pieces[0]) == "NO") {
        read_simu_map(in);
        return;
    }
    std::string path;
    if (!simu_text::quoted(rest, path)) throw "Invalid filename after the key word \"_existed_linkage_group\"!";
    read_real_map(path);
}

void cross_simu::read_simu_map(std::istream& in) {
    bool chr = false, mk = false, dst = false, var = false;
    std::vector<double> mean, variance;
    // Reads one whole value per chromosome; the messages name the keyword.
    auto per_chromosome = [this, &in](const std::string& absent, const char* too_many) {
        const std::vector<std::string> v = value_line(in);
        const long k = static_cast<long>(v.size());
        if (k < _chr_num) throw S(_chr_num - k) + absent;
        if (k > _chr_num) throw too_many;
        std::vector<long> out;
        for (const auto& p : v) out.push_back(whole(p));
        return out;
    };
    std::string word;
    while (in >> word) {
        if (word[0] == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        const std::string key = upper(word);
        if (key == "_CHROMOSOME_NUMBER") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_chromosome_number\"!";
            _chr_num = whole(v[0]);
            if (_chr_num < 1) throw "Invalid value of \"_chromosome_number\"!";
            chr = true;
        } else if (key == "_MARKER_NUMBER") {
            const std::vector<long> n = per_chromosome(" number(s) absent after \"_marker_number\"!",
                                                       "Too many marker numbers specified after \"_marker_number\"!");
            // A chromosome without markers would be given -1 intervals.
            for (long x : n) {
                if (x < 1) throw "Invalid value of \"_marker_number\"!";
            }
            _mk_num = n;
            _ttl_mk_num = 0;
            for (long x : n) _ttl_mk_num += x;
            name_markers(_mk_name, _ttl_mk_num);
            mk = true;
        } else if (key == "_INTERVAL_DISTANCE") {
            const std::vector<long> n =
                per_chromosome(" value(s) absent after \"_interval_distance\"!",
                               "Too many interval distances specified after \"_interval_distance\"!");
            mean.assign(n.begin(), n.end());
            dst = true;
        } else if (key == "_DISTANCE_VARIANCE") {
            const std::vector<long> n =
                per_chromosome(" value(s) absent after \"_distance_variance\"!",
                               "Too many interval distances specified after \"_distance_variance\"!");
            // The map is drawn here, so its other settings must be known.
            if (!mk || !dst) {
                throw "The key words \"_marker_number\" and \"_interval_distance\" must stand before "
                      "\"_distance_variance\"!";
            }
            for (long x : n) {
                if (x < 0) throw "Invalid value of \"_distance_variance\"!";
            }
            variance.assign(n.begin(), n.end());
            gnrt_itvl_dst(mean, variance);
            var = true;
        }
        if (chr && mk && dst && var) return;
    }
    if (!chr) throw "Can not find the key word \"_chromosome_number\"!";
    if (!mk) throw "Can not find the key word \"_marker_number\"!";
    if (!dst) throw "Can not find the key word \"_interval_distance\"!";
    throw "Can not find the key word \"_distance_variance\"!";
}

void cross_simu::gnrt_itvl_dst(const std::vector<double>& mean, const std::vector<double>& var) {
    if (static_cast<long>(mean.size()) != _chr_num || static_cast<long>(var.size()) != _chr_num ||
        static_cast<long>(_mk_num.size()) != _chr_num) {
        throw "Map settings mismatch the number of chromosomes! cross_simu::gnrt_itvl_dst";
    }
    long seed = -2551949;
    _itvl_dst.assign(static_cast<std::size_t>(_chr_num), std::vector<double>());
    for (long c = 0; c < _chr_num; ++c) {
        std::vector<double>& row = _itvl_dst[c];
        StatFunc::gasdev_seq(seed, row, _mk_num[c] - 1, mean[c], var[c]);
        for (double& d : row) {
            if (d < 0.1) d = StatFunc::UniformDev(1.0, 10.0, seed);
        }
    }
}

void cross_simu::read_real_map(const std::string& path) {
    _given_map = path;
    std::unique_ptr<data> map(new data());
    map->read_map_file_VNK(path);
    _chr_num = map->LG_num();
    _ttl_mk_num = 0;
    _itvl_dst.assign(static_cast<std::size_t>(_chr_num), std::vector<double>());
    _mk_num.assign(static_cast<std::size_t>(_chr_num), 0);
    for (long c = 0; c < _chr_num; ++c) {
        _mk_num[c] = map->mk_num_per_LG(c);
        _ttl_mk_num += _mk_num[c];
        for (long k = 1; k < _mk_num[c]; ++k) _itvl_dst[c].push_back(map->M_dst(c, k));
    }
    name_markers(_mk_name, _ttl_mk_num);
}
