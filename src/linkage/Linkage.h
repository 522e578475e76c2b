// Base of the linkage-map builder: the fields every analysis shares, the
// settings, and the shared steps from marker classes to ordered groups.
// A derived class supplies the genetics of its design through Pro (single
// locus) and ProRem (two loci at a recombination fraction).
#ifndef VARNEX_LINKAGE_LINKAGE_H
#define VARNEX_LINKAGE_LINKAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class mk_data;

class Linkage {
public:
    Linkage();
    virtual ~Linkage();
    Linkage(const Linkage&) = delete;
    Linkage& operator=(const Linkage&) = delete;

    virtual void Run();
    virtual void Putoutfile();
    virtual void ProRem(double r);
    virtual void Pro();

    void Initialize(mk_data* data, const std::string& map_file, const std::string& data_file);
    void ReadConfig();

    // "Unable to open the file <path>!" and a line end: an output that can
    // not be created.
    static std::string output_open_error(const std::string& path);

    // Marker classes and the segregation filter.
    void DetectMarType();
    void Selectmarker();
    // A marker that the builder left out: by the segregation filter (with
    // its chi-square statistic, degrees of freedom and the critical value at
    // the filter's level; df 0 when its codes cannot segregate in the design
    // at all), or in a group of too few markers (group_size its group's).
    struct DroppedMarker {
        std::string name;
        double stat = 0.0;
        int df = 0;
        double critical = 0.0;
        long group_size = 0;
    };
    const std::vector<DroppedMarker>& dropped() const { return _dropped; }
    double filter_level() const { return _sl_flt; }
    // The markers the filter tested (rows before it ran).
    int tested_markers() const { return _tested; }
    // Console lines naming every marker the run left out: the filter's
    // summary with its level, then one line per dropped marker.
    void report_dropped(std::ostream& os) const;
    bool f1(double stat, int) const;
    bool f2(double stat, int) const;

    // Pairwise estimation. MLAlgrithm evaluates the likelihood from tables
    // built once per run and runs the pairs on OpenMP threads; its results
    // equal those of MLAlgrithmDirect, which calls f, maxf and MarLink.
    void MLAlgrithm(std::vector<std::vector<char>>& rows);
    void MLAlgrithmDirect(std::vector<std::vector<char>>& rows);
    double f(double r, int type, std::vector<double> counts);
    double maxf(double a, double b, int type, std::vector<double> counts);
    double EmAlgrithm(std::vector<double> counts, int type);
    bool MarLink(std::vector<double> counts, int type, double r);
    std::vector<double> MatrixMultiply(std::vector<double> v, std::vector<std::vector<double>>& M);

    // Distances, groups and orders.
    std::vector<std::vector<double>> TransGenDistance(const std::vector<std::vector<double>>& rf);
    void Grouping();
    std::vector<std::vector<int>> Ordering(const std::vector<std::vector<int>>& groups,
                                           const std::vector<std::vector<double>>& dist);
    std::vector<std::vector<int>> Order(const std::vector<std::vector<int>>& groups,
                                        const std::vector<std::vector<double>>& dist);
    void Grouperase();

    // Number of classes of each pair type.
    static const int PAIR_CLASSES[7];

protected:
    // The marker class of a genotype row. Rows and class entries stay parallel
    // in every design that keeps all markers in one list.
    virtual int row_class(int row) const;
    // Erases the per-marker entries of a row that the filter rejects.
    virtual void erase_row(int row);
    // The name of the marker of a genotype row ("#" and its 1-based row when
    // the names are not held).
    virtual std::string row_name(int row) const;
    // Pair type of two marker classes (row i first).
    static int pair_type(int ci, int cj);
    // Index of a code within its marker class: P1 0, F1 1, P2 2 for class 1;
    // F1P1 0, P2 1 for class 2; F1P2 0, P1 1 for class 3; -1 when not counted.
    int code_index(int cls, char code) const;
    // Class counts of one pair, from the genotype rows.
    void pair_counts(const std::vector<std::vector<char>>& rows, int i, int j, int type,
                     std::vector<double>& counts) const;
    // Whether the two rows of a pair change places: the codominant row is the
    // first factor of the mixed types.
    static bool swapped(int type, int ci) { return (type == 1 || type == 2) && ci != 1; }

    // The tabulated estimation, shared by the ordinary and the sex-linked
    // markers. The likelihood maximiser halves [0, 0.5] nine times: its
    // candidates are the midpoints (2k + 1) / 2048 of the LEAVES leaves.
    static constexpr int LEAVES = 512;
    // ln p of every class of every pair type at cols candidates (column
    // LEAVES, where cols exceeds LEAVES, is r = 0.5), one table per list of
    // probabilities, laid out class by class so that one class's values over
    // all candidates are contiguous; offset[t] is where type t begins. set(r)
    // makes the lists hold the probabilities at r. A class of probability
    // about 0 holds 0: its term is skipped.
    void log_tables(int cols, const std::function<void(double)>& set,
                    const std::vector<const std::vector<std::vector<double>>*>& probs,
                    std::vector<std::vector<double>>& tables, std::size_t offset[8]) const;
    // Each row's code indices within its class cls[m], N a row side by side
    // (-1 where not counted, also past the row's end).
    std::vector<std::int8_t> code_indices(const std::vector<std::vector<char>>& rows, const std::vector<int>& cls,
                                          std::size_t N) const;
    // The two rows of pair (i, j) as its type counts them: class x of the
    // first and y of the second fall into class x * width + y of classes.
    struct PairRows {
        const std::int8_t* a;
        const std::int8_t* b;
        int type;
        int width;
        int classes;
    };
    static PairRows pair_rows(const std::vector<int>& cls, const std::vector<std::int8_t>& idx, std::size_t N, int i,
                              int j);
    // The maximiser's halving, replayed bottom-up over the log-likelihoods L
    // of the LEAVES candidates: at every level the right half wins ties
    // within eps. win is the caller's buffer of LEAVES.
    static int halving_best(const double* L, int* win, double eps);

    // One marker column of the output files.
    struct OutColumn {
        const std::string* name;
        const std::vector<char>* codes;
        double dist;  // from the previous marker of its group; 0 for the first
    };
    // Writes the data and map files of the given groups of columns; the sex
    // column is written when sex is given. Either both files are replaced,
    // or neither is changed.
    void write_output(const std::vector<std::vector<OutColumn>>& groups, const std::vector<char>* sex) const;

    mk_data* _mk_data = nullptr;
    std::string _map_file;
    std::string _data_file;
    bool _cross_over = false;
    int _popu_type = 0;
    std::vector<std::vector<char>> _mk_genotype;
    std::vector<std::string> _mk_name;
    std::vector<char> _indi_sex;
    std::vector<int> _mk_class;
    std::vector<std::vector<double>> _pair_prob;
    std::vector<std::vector<double>> _pair_rec;
    std::vector<std::vector<int>> _linked;
    int _mk_num = 0;
    std::vector<std::string> _indi_indx;
    std::vector<char> _mk_codon;
    std::vector<std::vector<double>> _rf;
    std::vector<std::vector<int>> _groups;
    std::vector<std::vector<int>> _order;
    std::vector<std::vector<double>> _distance;
    double _eps = 0.0;
    double _r_step = 0.0;
    int _map_func = 0;
    int _group_crit = 0;
    double _sl_group = 0.0;
    double _group_dist = 0.0;
    int _r_method = 0;
    int _order_method = 0;
    double _sl_sex = 0.0;
    double _link_ratio = 0.0;
    double _sl_flt = 0.0;
    std::vector<std::vector<int>> _gen_path;
    std::vector<double> _exp_cod;
    std::vector<double> _exp_dom1;
    std::vector<double> _exp_dom2;
    std::vector<DroppedMarker> _dropped;
    int _tested = 0;

private:
    // Critical value of the LOD test at the grouping level.
    double lod_critical() const;
};

#endif
