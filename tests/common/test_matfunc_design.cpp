/*
 * Pins down how the MatFunc helpers build design-matrix columns, with small inputs whose results
 * can be checked by hand. A Matrix here is a list of columns, each holding one value per record,
 * and an interaction column is the record-by-record product of one column from each input. The
 * same products are tested in two forms: functions that fill a Matrix, and underscore-suffixed
 * ones that write floats into a caller's flat buffer at a computed offset. Centring runs on a
 * Matrix already crossed with environment indicators, so that call must come second. The last test
 * fixes the exact error texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/MatFunc.h"
#include "test_util.h"

using MatFunc::Matrix;
using MatFunc::Vec;

TEST(MatFuncDesign, InteractionColumnOrder) {
    // The output starts with three one-record columns and must end with two columns of two
    // records, so earlier contents and shape may not leak into the result.
    Matrix out{{9}, {9}, {9}};
    MatFunc::inter_coeff(Matrix{{1, 2}}, Matrix{{3, 4}, {5, 6}}, out);
    EXPECT_EQ(out, (Matrix{{3, 8}, {5, 12}}));

    // Two loci (A1, D1) x (A2, D2): A1*A2, D1*A2, A1*D2, D1*D2.
    const Matrix L1{{1, 2, 3}, {-1, 0, 1}}, L2{{2, 2, 2}, {1, -1, 5}, {0, 1, 0}};
    MatFunc::inter_coeff(L1, L2, out);
    // Stops the test on a wrong column count, since the indexing below would otherwise read past
    // the end.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], (Vec{2, 4, 6}));
    EXPECT_EQ(out[1], (Vec{-2, 0, 2}));
    // Column a of the first matrix times column b of the second lands at b * 2 + a, because L1 has
    // two columns. Here a = 0 and b = 1: {1*1, 2*-1, 3*5}.
    EXPECT_EQ(out[2], (Vec{1, -2, 15}));
    EXPECT_EQ(out[3], (Vec{-1, 0, 5}));
    EXPECT_EQ(out[4], (Vec{0, 2, 0}));  // A[0] (.) B[2]
    EXPECT_EQ(out[5], (Vec{0, 0, 0}));

    // Crossing with one indicator column.
    MatFunc::inter_coeff(Vec{1, 0, 1}, L1, out);
    EXPECT_EQ(out, (Matrix{{1, 0, 3}, {-1, 0, 1}}));

    // Three lists: the columns of the first vary fastest.
    MatFunc::inter_coeff({Matrix{{1, 2}, {3, 4}}, Matrix{{10, 10}}, Matrix{{1, 1}, {0, -1}}}, out);
    // The third list varies slowest, so its column {0, -1} produces the last two outputs: {1*10*0,
    // 2*10*-1} = {0, -20}, then {3*10*0, 4*10*-1} = {0, -40}.
    EXPECT_EQ(out, (Matrix{{10, 20}, {30, 40}, {0, -20}, {0, -40}}));
}

// Products with environment columns less their means within the environment,
// worked by hand: environments of 3, 2 and 0 records.
TEST(MatFuncDesign, InteractionColumnsCentredWithinTheirEnvironments) {
    // Each column marks the records of one environment with 1. The all-zero third column covers an
    // environment without records, whose mean would be 0/0; its output must stay zero, not become
    // NaN.
    const Matrix env{{1, 1, 0, 1, 0}, {0, 0, 1, 0, 1}, {0, 0, 0, 0, 0}};
    Matrix U;
    MatFunc::inter_coeff(Vec{1, 2, 3, 6, 7}, env, U);
    // Needs the same indicators that built U. The mean is taken over member records only and
    // subtracted from those alone, so records outside the environment keep their zero.
    MatFunc::centre_within_env(U, env);
    // E1 holds 1, 2, 6 (mean 3); E2 holds 3, 7 (mean 5); E3 none.
    EXPECT_EQ(U, (Matrix{{-2, -1, 0, 3, 0}, {0, 0, -2, 0, 2}, {0, 0, 0, 0, 0}}));

    // Two columns per environment (environment outer): each centred in its
    // own environment.
    MatFunc::inter_coeff(Matrix{{1, 2, 3, 6, 7}, {4, 0, 1, 2, 1}}, env, U);
    MatFunc::centre_within_env(U, env);
    ASSERT_EQ(U.size(), 6u);
    EXPECT_EQ(U[0], (Vec{-2, -1, 0, 3, 0}));
    // Before centring this column is {4, 0, 0, 2, 0}, with mean 6/3 = 2 over records 0, 1 and 3.
    // Record 1 becomes -2 although its product was 0, so membership has to come from env and not
    // from nonzero values in U.
    EXPECT_EQ(U[1], (Vec{2, -2, 0, 0, 0}));
    EXPECT_EQ(U[2], (Vec{0, 0, -2, 0, 2}));
    EXPECT_EQ(U[3], (Vec{0, 0, 0, 0, 0}));
    EXPECT_EQ(U[5], (Vec{0, 0, 0, 0, 0}));

    // Two columns cannot be split evenly over three environments, so the call must throw.
    Matrix odd{{1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}};
    EXPECT_ANY_THROW(MatFunc::centre_within_env(odd, env));
    // The column count fits three environments, but two records per column do not match the five
    // in env.
    Matrix short_col{{1, 2}, {1, 2}, {1, 2}};
    EXPECT_ANY_THROW(MatFunc::centre_within_env(short_col, env));
}

TEST(MatFuncDesign, FloatBufferWriters) {
    // Sentinel-filled buffer: only the addressed values may change.
    std::vector<float> buf(40, -1.0f);
    // The trailing arguments are block, columns per block, column within the block and records per
    // column. The write starts at (1 * 3 + 2) * 4 = 20 and covers four floats.
    MatFunc::com_pdct_({1, 2, 3, 4}, {2, 2, 2, 0.5}, buf.data(), 1, 3, 2, 4);
    for (int i = 0; i < 40; ++i) {
        if (i >= 20 && i < 24) continue;
        EXPECT_EQ(buf[i], -1.0f) << i;
    }
    EXPECT_EQ(buf[20], 2.0f);
    EXPECT_EQ(buf[23], 2.0f);

    // The double product is rounded once: (1 + 2^-25)^2 = 1 + 2^-24 + 2^-50
    // lies above the midpoint of 1 and 1 + 2^-23, so it is stored as 1 + 2^-23
    // (rounding the factors first would give 1).
    const double a = 1.0 + std::ldexp(1.0, -25);
    // A double holds this square exactly, so the conversion to float is the only rounding step.
    MatFunc::com_pdct_({a}, {a}, buf.data(), 0, 1, 0, 1);
    EXPECT_EQ(buf[0], 1.0f + std::ldexp(1.0f, -23));

    // Block 1 of two-column blocks over n = 3: columns at 6 and 9.
    std::vector<float> b2(12, -1.0f);
    MatFunc::inter_coeff_(Vec{1, 0, 2}, Matrix{{1, 2, 3}, {4, 5, 6}}, b2.data(), 1, 2, 3);
    EXPECT_EQ(b2, (std::vector<float>{-1, -1, -1, -1, -1, -1, 1, 0, 6, 4, 0, 12}));
    // An empty column list writes nothing.
    std::vector<float> b0(4, -1.0f);
    // With zero columns requested, an empty matrix is accepted here, whereas the Matrix-filling
    // form throws on one.
    MatFunc::inter_coeff_(Vec{1, 2}, Matrix{}, b0.data(), 0, 0, 2);
    EXPECT_EQ(b0, (std::vector<float>(4, -1.0f)));

    // The pair form lays out the columns as the column-list form does.
    const Matrix A{{1, 2}, {-1, 3}}, B{{3, 4}, {5, 6}, {0.1, 0.2}};
    Matrix ref;
    MatFunc::inter_coeff(A, B, ref);
    // Room for two blocks of six columns by two records. Only block 1 is written, so block 0 must
    // keep its sentinels.
    std::vector<float> b3(2 * 6 * 2, -1.0f);
    MatFunc::inter_coeff_(A, B, b3.data(), 1, 6, 2);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(b3[c * 2 + i], -1.0f);
            // Exact equality holds even for the factors 0.1 and 0.2 because both sides round the
            // same double product to float once.
            EXPECT_EQ(b3[(6 + c) * 2 + i], static_cast<float>(ref[c][i])) << c << "," << i;
        }
}

TEST(MatFuncDesign, IndicatorColumns) {
    Matrix X{{5}};
    MatFunc::coeff_mat({"E2", "E1", "E2", "E3"}, X);
    // Columns follow the first appearance of each label, not sorted order: E2 comes before E1. The
    // old contents of X are replaced.
    EXPECT_EQ(X, (Matrix{{1, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}));
    MatFunc::coeff_mat({"b", "B", "b"}, X);  // case matters
    EXPECT_EQ(X, (Matrix{{1, 0, 1}, {0, 1, 0}}));
    MatFunc::coeff_mat({"only"}, X);
    EXPECT_EQ(X, (Matrix{{1}}));
}

TEST(MatFuncDesign, ErrorMessages) {
    // The call is stored rather than run, so building the table throws nothing; what only labels a
    // failing case.
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    Matrix out;
    std::vector<float> buf(64, 0.0f);
    // The lambdas capture this pointer and out by reference, so buf must not be resized before the
    // loop has run them.
    float* b = buf.data();
    // Inputs are chosen to pass the earlier checks and reach the one named. A mismatch in the
    // first column gives the matrix-level message, while one in a later column surfaces from the
    // product itself. Matrix{} has no columns, but Matrix{{}} has one empty column and so reports
    // an empty vector. The leading space in some texts matters: it separates a wrong column count
    // from a wrong record count.
    const Case cases[] = {
        {"x,M empty M", [&] { MatFunc::inter_coeff(Vec{1}, Matrix{}, out); }, "Empty matrix! MatFunc::interact_coeff"},
        {"x,M sizes", [&] { MatFunc::inter_coeff(Vec{1}, Matrix{{1, 2}}, out); },
         "The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction"},
        {"x,M empty x", [&] { MatFunc::inter_coeff(Vec{}, Matrix{{}}, out); }, "Empty vector! MatFunc::comp_product"},
        {"x,M later column", [&] { MatFunc::inter_coeff(Vec{1}, Matrix{{1}, {1, 2}}, out); },
         "Two vector mismatch! MatFunc::comp_product"},
        {"A,B empty A", [&] { MatFunc::inter_coeff(Matrix{}, Matrix{{1}}, out); }, "Empty matrix! MatFunc::interact_coeff"},
        {"A,B empty B", [&] { MatFunc::inter_coeff(Matrix{{1}}, Matrix{}, out); }, "Empty matrix! MatFunc::interact_coeff"},
        {"A,B sizes", [&] { MatFunc::inter_coeff(Matrix{{1}}, Matrix{{1, 2}}, out); },
         "The two matrices mismatch! MatFunc::coeff_interaction"},
        {"A,B empty column", [&] { MatFunc::inter_coeff(Matrix{{}}, Matrix{{}}, out); },
         "Empty vector! MatFunc::comp_product"},
        {"A,B later column of A", [&] { MatFunc::inter_coeff(Matrix{{1}, {1, 2}}, Matrix{{3}}, out); },
         "Two vector mismatch! MatFunc::comp_product"},
        {"list of one", [&] { MatFunc::inter_coeff(std::vector<Matrix>{Matrix{{1}}}, out); },
         "Can not use this function when there are less than 2 matrices!"},
        {"list mismatch", [&] { MatFunc::inter_coeff(std::vector<Matrix>{{{1}}, {{1}}, {{1, 2}}}, out); },
         "The two matrices mismatch! MatFunc::coeff_interaction"},
        {"com_pdct_ empty", [&] { MatFunc::com_pdct_({}, {}, b, 0, 1, 0, 0); }, "Empty vector! MatFunc::comp_product"},
        {"com_pdct_ sizes", [&] { MatFunc::com_pdct_({1}, {1, 2}, b, 0, 1, 0, 1); },
         "Two vector mismatch! MatFunc::comp_product"},
        {"com_pdct_ n", [&] { MatFunc::com_pdct_({1}, {1}, b, 0, 1, 0, 2); },
         "matrix dimension error! MatFunc::interact_coeff"},
        {"x,M_ sizes", [&] { MatFunc::inter_coeff_(Vec{1}, Matrix{{1, 2}}, b, 0, 1, 1); },
         "The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction"},
        {"x,M_ ncol", [&] { MatFunc::inter_coeff_(Vec{1}, Matrix{{1}}, b, 0, 2, 1); },
         " matrix dimension error! MatFunc::interact_coeff"},
        {"x,M_ empty M, ncol 1", [&] { MatFunc::inter_coeff_(Vec{1}, Matrix{}, b, 0, 1, 1); },
         " matrix dimension error! MatFunc::interact_coeff"},
        {"x,M_ empty x", [&] { MatFunc::inter_coeff_(Vec{}, Matrix{{}}, b, 0, 1, 0); }, "Empty vector! MatFunc::comp_product"},
        {"x,M_ n", [&] { MatFunc::inter_coeff_(Vec{1}, Matrix{{1}}, b, 0, 1, 2); },
         "matrix dimension error! MatFunc::interact_coeff"},
        {"x,M_ later column", [&] { MatFunc::inter_coeff_(Vec{1}, Matrix{{1}, {1, 2}}, b, 0, 2, 1); },
         "Two vector mismatch! MatFunc::comp_product"},
        {"A,B_ empty A", [&] { MatFunc::inter_coeff_(Matrix{}, Matrix{{1}}, b, 0, 0, 1); },
         "Empty matrix! MatFunc::interact_coeff"},
        {"A,B_ empty B", [&] { MatFunc::inter_coeff_(Matrix{{1}}, Matrix{}, b, 0, 0, 1); },
         "Empty matrix! MatFunc::interact_coeff"},
        {"A,B_ sizes", [&] { MatFunc::inter_coeff_(Matrix{{1}}, Matrix{{1, 2}}, b, 0, 1, 1); },
         "The two matrices mismatch! MatFunc::coeff_interaction"},
        {"A,B_ ncol", [&] { MatFunc::inter_coeff_(Matrix{{1}}, Matrix{{1}, {2}}, b, 0, 1, 1); },
         " matrix dimension error! MatFunc::interact_coeff"},
        {"A,B_ empty column of B", [&] { MatFunc::inter_coeff_(Matrix{{}}, Matrix{{}}, b, 0, 1, 0); },
         "Empty vector! MatFunc::comp_product"},
        {"A,B_ later column of B", [&] { MatFunc::inter_coeff_(Matrix{{1}}, Matrix{{1}, {1, 2}}, b, 0, 2, 1); },
         "Two vector mismatch! MatFunc::comp_product"},
        {"A,B_ n", [&] { MatFunc::inter_coeff_(Matrix{{1}}, Matrix{{1}}, b, 0, 1, 2); },
         "matrix dimension error! MatFunc::interact_coeff"},
        {"A,B_ later column of A", [&] { MatFunc::inter_coeff_(Matrix{{1}, {1, 2}}, Matrix{{1}}, b, 0, 2, 1); },
         "Two vector mismatch! MatFunc::comp_product"},
        {"coeff_mat", [&] { MatFunc::coeff_mat({}, out); }, "Empty vector! MatFunc::coeff_X"},
    };
    // Comparing as std::string checks the text instead of the pointers, and EXPECT lets the
    // remaining cases run after a failure.
    for (const Case& c : cases) EXPECT_EQ(testutil::thrown_message(c.call), std::string(c.message)) << c.what;
}
