// A population descended from 4, 8 or 16 inbred founders: doubled haploids or
// recombinant inbred lines of a funnel cross. The data file gives the
// founders' own marker codes before the progeny, and a progeny code is read
// by which founders carry it. The mapping engines test founder effects: per
// observation and locus the probabilities of the F founders' alleles and
// F - 1 contrasts of them (rows 1.. of the Hadamard matrix of order F).
//
// The design classes supply only the entries of their founder transition
// matrix (FounderMatrix.h). Like every population object this one is filled
// on the main thread and then only read: the probability walks keep their
// working values on the stack (F <= 16), so the scans may call them from many
// threads without locks or heap allocation.
#ifndef VARNEX_CROSSES_DATA_MP_H
#define VARNEX_CROSSES_DATA_MP_H

#include <string>
#include <vector>

#include "crosses/FounderMatrix.h"
#include "data/data.h"

class data_MP : public virtual data {
public:
    std::vector<std::string> founder_name;                    // in file order
    std::vector<std::vector<std::vector<char>>> founder_geno;  // [chromosome][founder][marker]

    data_MP();
    data_MP(long form, long popu_type, const std::vector<long>& path);
    ~data_MP() override;

    void X_mk_A(long t, std::vector<std::vector<std::vector<double>>>& X) const override;
    void X_mk_D(long t, std::vector<std::vector<double>>& X) const override;
    void X_mk_D(long t, std::vector<std::vector<std::vector<double>>>& X) const override;
    void xA(std::vector<std::vector<double>>& X, long t, long chr, long mk, double rL, double rR) const override;
    void read_data_file_VNK(const std::string& path) override;
    void calcu_pk(std::vector<double>& p, long indi, long chr, long mkL, long mkR, double rL, double rR,
                  long mk0) const override;
    void calcu_pR(std::vector<double>& p, long indi, long chr, long mk, double r, long extra) const override;
    void calcu_pL(std::vector<double>& p, long indi, long chr, long mk, double r, long extra) const override;
    void calcu_qk() override;
    // H[i][j]: the marker carries founder j's allele given founder i at the
    // locus on the QTL side, r apart; columns of founders that cannot give
    // the individual's code there are 0. `extra` is not used.
    void calcu_H(std::vector<std::vector<double>>& H, long chr, long indi, double r, long extra,
                 long mk) const override;
    using data::xA;
    using data::X_mk_A;
    using data::calcu_H;

    // Founder probabilities of a locus between markers mkL and mkR.
    void calcu_pk(std::vector<double>& p, long indi, long chr, long mkL, long mkR, double rL, double rR) const;
    // Founder probabilities at marker mk, from its own code and both sides.
    std::vector<double> xA_Mk(long indi, long chr, long mk) const;

    // The founder count of the design (4, 8 or 16).
    virtual long design_founders() const = 0;

protected:
    // Transition entries by founder distance, r apart.
    virtual FounderMatrix::Entries founder_entries(double r) const = 0;

    // Sets the founder count, the founder frequencies and the contrast rows;
    // each design class calls it in its constructor.
    void init_founders();

    // Flat forms of the operations above, writing F values to p.
    void side_likelihood(double* v, long indi, long chr, long mk, double r, bool rightward) const;
    void founder_probs(double* p, long indi, long chr, long mkL, long mkR, double rL, double rR,
                       long mk0) const;
    void marker_founder_probs(double* p, long indi, long chr, long mk) const;
    // Founders (bits) that can give the individual's code at marker mk; all
    // of them where the code tells nothing. informative: exactly one can.
    unsigned carriers(long indi, long chr, long mk, bool& informative) const;

private:
    // The codes of the marker block as read: per line (individual-major) or
    // per marker.
    struct MarkerCodes {
        const std::vector<std::string>& codes;
        bool marker_major;
        char at(long marker, long line) const { return marker_major ? codes[marker][line] : codes[line][marker]; }
    };
    // Pieces of the data-file reader: the header with its checks, then the
    // founders' and the progeny's codes of the marker block (the warning
    // lines gather in `warnings`).
    void read_founder_header(std::istream& in, const std::string& path);
    void founder_codes(const std::vector<std::string>& names, const MarkerCodes& codes, std::string& warnings);
    void progeny_codes(const std::vector<std::string>& names, const MarkerCodes& codes, std::string& warnings);

    std::vector<double> _contrast;  // Hadamard rows 1 .. F-1, F values each
};

#endif
