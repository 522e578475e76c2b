/*
 * Checks the vector and matrix routines of MatFunc against small results worked by hand, compared
 * with exact equality because the numbers are small integers or short binary fractions. A Matrix
 * is a list of vectors whose meaning depends on the routine: columns for the matrix-vector
 * products and for A in the Gram and sandwich products, rows for the plain matrix products. Output
 * arguments often start with leftover contents or a wrong size, so a routine must resize and
 * overwrite them. The last test runs a table of bad calls and pins the text each one throws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/MatFunc.h"
#include "test_util.h"

using MatFunc::Matrix;
using MatFunc::Vec;

// Covers the inner product, the elementwise product and the sum. The sum treats one empty operand
// as zeros of the other's length, while two empty operands are an error in the table of
// ErrorMessages.
TEST(MatFuncAlgebra, VectorProductsAndSums) {
    EXPECT_EQ(MatFunc::vec_multiply({1, 2, 3}, {4, -5, 6}), 4 - 10 + 18);

    Vec b{2, 3, 4};
    // The two-argument form writes the product back into its second argument, so b is both factor
    // and result: 10*2, 100*3, 1000*4.
    MatFunc::com_pdct({10, 100, 1000}, b);
    EXPECT_EQ(b, (Vec{20, 300, 4000}));
    Vec out{9, 9, 9, 9, 9};  // old contents and length must not survive
    MatFunc::com_pdct({1.5, -2}, {4, 0.25}, out);
    EXPECT_EQ(out, (Vec{6, -0.5}));

    Vec c{7};
    MatFunc::vec_plus_vec(Vec{1, 2}, Vec{10, 20}, c);
    EXPECT_EQ(c, (Vec{11, 22}));
    // With an empty left side the right side comes through unchanged, and c takes its length
    // whatever it held before.
    MatFunc::vec_plus_vec(Vec{}, Vec{3, 4}, c);
    EXPECT_EQ(c, (Vec{3, 4}));
    MatFunc::vec_plus_vec(Vec{5, 6, 7}, Vec{}, c);
    EXPECT_EQ(c, (Vec{5, 6, 7}));
    // Accumulating into one of the operands.
    Vec acc{1, 1};
    MatFunc::vec_plus_vec(acc, Vec{2, 3}, acc);
    EXPECT_EQ(acc, (Vec{3, 4}));
}

// An empty operand stands for zeros here as well: on the left it negates the other matrix, on the
// right it leaves it as it is.
TEST(MatFuncAlgebra, MatrixDifference) {
    Matrix C{{9}};
    // Rows of length 2 and 1 keep their own lengths, so the shape is followed row by row and no
    // rectangle is needed. The old 1 x 1 content of C must vanish.
    MatFunc::mat_minus_mat(Matrix{}, Matrix{{1, 2}, {3}}, C);
    EXPECT_EQ(C, (Matrix{{-1, -2}, {-3}}));
    MatFunc::mat_minus_mat(Matrix{{1, 2}}, Matrix{}, C);
    EXPECT_EQ(C, (Matrix{{1, 2}}));
    MatFunc::mat_minus_mat(Matrix{{5, 7}, {1, 0}}, Matrix{{1, 2}, {3, 4}}, C);
    EXPECT_EQ(C, (Matrix{{4, 5}, {-2, -4}}));
}

// The inner vectors are columns, so the vector needs one entry per inner vector and the result has
// the length of a column: three weights give two sums, 1+30+500 and 2+40+600.
TEST(MatFuncAlgebra, ColumnListTimesVector) {
    // Columns (1,2), (3,4), (5,6) times (1,10,100): (531, 642).
    const Matrix M{{1, 2}, {3, 4}, {5, 6}};
    Vec out{0, 0, 0, 0};
    MatFunc::mat_multiply_vec(M, {1, 10, 100}, out);
    EXPECT_EQ(out, (Vec{531, 642}));
    // Emptied so that the equal result of the call before cannot pass for this one. Both argument
    // orders read M as columns and give the same sums.
    out.clear();
    MatFunc::vec_multiply_mat({1, 10, 100}, M, out);
    EXPECT_EQ(out, (Vec{531, 642}));
    // The result may replace the input vector.
    Vec x{1, 1};
    // The sums are 1+3 = 4 and 2+4 = 6. Were 4 stored in x[0] before the second sum was formed,
    // that sum would read 2*4 + 4*1 = 12.
    MatFunc::mat_multiply_vec(Matrix{{1, 2}, {3, 4}}, x, x);
    EXPECT_EQ(x, (Vec{4, 6}));
}

// The four forms differ in how they find their data: nested rows, a flat block, a numbered block
// with its own vector, and a numbered block with a numbered vector. The same numbers must give the
// same value through each.
TEST(MatFuncAlgebra, QuadraticFormAllForms) {
    // Worked by hand: 1*(1*1 + 3*2) + 2*(2*1 + 4*2) = 27.
    const Matrix B{{1, 2}, {3, 4}};
    EXPECT_EQ(MatFunc::At_B_A(Vec{1, 2}, B), 27.0);
    const double raw[] = {1, 2, 3, 4};
    EXPECT_EQ(MatFunc::At_B_A_(Vec{1, 2}, raw, 2), 27.0);

    // Block 1 of a raw batch: B1 = [[2,0],[1,-1]], a1 = (3,-2):
    // s0 = 2*3 + 1*(-2) = 4, s1 = 0*3 + (-1)(-2) = 2, result 4*3 + 2*(-2) = 8.
    const double Bs[] = {1, 2, 3, 4, 2, 0, 1, -1};
    const double as[] = {1, 2, 3, -2};
    // Here the block number applies to the matrix alone, which starts at 1*2*2 = 4 in Bs; the
    // vector is passed as it is. The next form applies the number to both arrays, so its vector
    // starts at 1*2 = 2 in as.
    EXPECT_EQ(MatFunc::At_B_A__(Vec{3, -2}, Bs, 1, 2), 8.0);
    EXPECT_EQ(MatFunc::At_B_A___(as, Bs, 1, 2), 8.0);
    EXPECT_EQ(MatFunc::At_B_A___(as, Bs, 0, 2), 27.0);
    // A negative order gives 0, whereas order 0 throws, as the error table shows.
    EXPECT_EQ(MatFunc::At_B_A___(as, Bs, 0, -1), 0.0);
}

// Floating-point addition is not associative, so exact equality holds only while the forms add
// their terms in an order that rounds alike. Regrouping the sums in one form could fail here even
// though its result is just as accurate.
TEST(MatFuncAlgebra, QuadraticFormFormsAgreeBitForBit) {
    // Orders on both sides of the stack-buffer limit of the vector form.
    for (long n : {3L, 40L, 64L, 65L, 90L}) {
        Matrix B(n, Vec(n));
        Vec flat(n * n), a(n);
        for (long j = 0; j < n; ++j) {
            // The entries fall from positive through zero at j = 7 to negative, so the larger
            // orders mix signs and cancel, which makes a changed summation order easier to see.
            a[j] = 1.0 / (j + 3) - 0.1;
            for (long i = 0; i < n; ++i) {
                // B is not symmetric. Swapping its indices leaves the quadratic form the same in
                // exact arithmetic but changes the rounding, so the bits can tell the two apart.
                B[j][i] = std::sin(0.37 * j + 1.3 * i) / (1 + i);
                // The flat copy keeps the same [j][i] layout, row after row, so the raw forms see
                // identical numbers.
                flat[j * n + i] = B[j][i];
            }
        }
        // Reference: the defining order s_i = sum_j B[j][i] a[j], then sum_i s_i a[i].
        double ref = 0.0;
        // The inner sum is finished for one i before it is weighted by a[i]. Summing over i first
        // would be equal on paper but not in its last bits.
        for (long i = 0; i < n; ++i) {
            double s = 0.0;
            for (long j = 0; j < n; ++j) s += B[j][i] * a[j];
            ref += s * a[i];
        }
        EXPECT_EQ(MatFunc::At_B_A(a, B), ref) << n;
        EXPECT_EQ(MatFunc::At_B_A_(a, flat.data(), n), ref) << n;
        EXPECT_EQ(MatFunc::At_B_A___(a.data(), flat.data(), 0, n), ref) << n;
    }
}

// The sandwich product equals A'BA only for a symmetric B, since one triangle is computed and
// copied across. An asymmetric B is used on purpose here to show which triangle counts.
TEST(MatFuncAlgebra, GramAndSandwichProducts) {
    // Columns a0 = (1,1), a1 = (1,2); B = [[1,2],[3,4]] (rows). True A'BA is
    // [[10,16],[17,27]]; the lower triangle is kept and mirrored.
    Matrix C{{0}};
    // The kept off-diagonal entry is a1'B a0: B a0 = (3,7), so 1*3 + 2*7 = 17. The other one, a0'B
    // a1 = 5 + 11 = 16, is dropped.
    MatFunc::At_B_A(Matrix{{1, 1}, {1, 2}}, Matrix{{1, 2}, {3, 4}}, C);
    EXPECT_EQ(C, (Matrix{{10, 17}, {17, 27}}));
    // With A the identity, C is B's lower triangle mirrored.
    MatFunc::At_B_A(Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Matrix{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, C);
    EXPECT_EQ(C, (Matrix{{1, 4, 7}, {4, 5, 8}, {7, 8, 9}}));
    // Rectangular: three columns of length 2 give a 3 x 3 result.
    MatFunc::At_B_A(Matrix{{1, 0}, {0, 1}, {1, 1}}, Matrix{{2, 0}, {0, 3}}, C);
    EXPECT_EQ(C, (Matrix{{2, 0, 2}, {0, 3, 3}, {2, 3, 5}}));

    // Entries are inner products of the listed columns, for example 1*3 + 2*4 = 11 and 1*0 +
    // 2*(-1) = -2.
    MatFunc::At_A(Matrix{{1, 2}, {3, 4}, {0, -1}}, C);
    EXPECT_EQ(C, (Matrix{{5, 11, -2}, {11, 25, -4}, {-2, -4, 1}}));
}

// In these products the inner vectors are rows, unlike in the tests above. Read as columns, the
// first pair would give {{23,34},{31,46}} instead.
TEST(MatFuncAlgebra, MatrixProductsAndChains) {
    Matrix C{{1, 2, 3}};
    MatFunc::mat_multiply_mat(Matrix{{1, 2}, {3, 4}}, Matrix{{5, 6}, {7, 8}}, C);
    EXPECT_EQ(C, (Matrix{{19, 22}, {43, 50}}));
    // The inner sizes need only agree: 1 x 2 times 2 x 3 gives 1 x 3, with last entry 1*2 + 2*3 =
    // 8.
    MatFunc::mat_multiply_mat(Matrix{{1, 2}}, Matrix{{1, 0, 2}, {0, 1, 3}}, C);
    EXPECT_EQ(C, (Matrix{{1, 2, 8}}));
    Matrix A{{1, 1}, {0, 1}};
    MatFunc::mat_multiply_mat(A, A, A);  // result may replace an operand
    EXPECT_EQ(A, (Matrix{{1, 2}, {0, 1}}));

    // Left to right, rows as rows: [[1,1],[0,1]] [[2,0],[0,3]] [[0,1],[1,0]]
    // = [[2,3],[0,3]] [[0,1],[1,0]] = [[3,2],[3,0]].
    Matrix out;
    MatFunc::multi_multiply({{{1, 1}, {0, 1}}, {{2, 0}, {0, 3}}, {{0, 1}, {1, 0}}}, out);
    EXPECT_EQ(out, (Matrix{{3, 2}, {3, 0}}));
    const Matrix single{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // A chain of one matrix returns that matrix. It still has to be square, as the error table
    // shows.
    MatFunc::multi_multiply({single}, out);
    EXPECT_EQ(out, single);

    MatFunc::identity(out, 2);
    EXPECT_EQ(out, (Matrix{{1, 0}, {0, 1}}));
    // Order 0 is accepted and clears the old 2 x 2 content instead of throwing.
    MatFunc::identity(out, 0);
    EXPECT_TRUE(out.empty());
}

// Reordering works in place from a list of source positions, and deletion scans the input once
// alongside an ascending list of zero-based positions.
TEST(MatFuncAlgebra, ReorderAndDelete) {
    Vec v{10, 20, 30};
    // Entry i of the list says where the new element i comes from, so 2 brings 30 to the front.
    // Reading the list as destinations would give {20, 30, 10}.
    MatFunc::RearragneVec(v, {2, 0, 1});
    EXPECT_EQ(v, (Vec{30, 10, 20}));
    std::vector<long> lv{7, 8, 9};
    // The list must match the vector in length but need not be a permutation: position 1 is taken
    // twice and the 9 is lost.
    MatFunc::RearragneVec(lv, {1, 1, 0});
    EXPECT_EQ(lv, (std::vector<long>{8, 8, 7}));

    // The list must ascend: a backward step stops all further matches.
    Vec out{99};
    MatFunc::DelVecElements(Vec{1, 2, 3, 4}, {1, 3}, out);
    EXPECT_EQ(out, (Vec{1, 3}));
    // Position 3 is removed first, and by then the scan has passed position 1, so the 2 stays.
    MatFunc::DelVecElements(Vec{1, 2, 3, 4}, {3, 1}, out);
    EXPECT_EQ(out, (Vec{1, 2, 3}));
    // The second 0 can no longer match and blocks the 2 behind it, so the value 3 at position 2
    // survives.
    MatFunc::DelVecElements(Vec{1, 2, 3, 4}, {0, 0, 2}, out);  // repeat matches nothing
    EXPECT_EQ(out, (Vec{2, 3, 4}));
    MatFunc::DelVecElements(Vec{}, {0}, out);
    EXPECT_TRUE(out.empty());

    Matrix M{{1, 2, 3}, {4, 5, 6}}, R;
    // The positions count within each row, so whole columns 0 and 2 go.
    MatFunc::DelMatElements(M, {0, 2}, R);
    EXPECT_EQ(R, (Matrix{{2}, {5}}));
    // An empty list deletes nothing, and the output may be the input itself.
    MatFunc::DelMatElements(M, {}, M);
    EXPECT_EQ(M, (Matrix{{1, 2, 3}, {4, 5, 6}}));
}

// The precision argument and fixed notation replace the scientific format set on the stream
// beforehand. Each value is followed by a space, including the last of its row.
TEST(MatFuncAlgebra, TextDump) {
    std::ostringstream os;
    os << std::scientific;
    MatFunc::output(Matrix{{1.5, 2}}, os, 2);
    EXPECT_EQ(os.str(), "1.50 2.00 \n");
    // 0.125 is exactly representable and lies halfway between two 2-digit values; rounding to even
    // prints 0.12.
    os << 0.125;  // the format stays on the stream
    EXPECT_EQ(os.str(), "1.50 2.00 \n0.12");
    std::ostringstream ol;
    // The precision does not affect integers, and rows may differ in length.
    MatFunc::output(std::vector<std::vector<long>>{{1, -2}, {30}}, ol, 3);
    EXPECT_EQ(ol.str(), "1 -2 \n30 \n");
}

// Pins the full text of each error, so rewording a message in the library means changing its entry
// here too.
TEST(MatFuncAlgebra, ErrorMessages) {
    struct Case {
        // Printed on failure. Several cases share one message, so the text alone would not tell
        // which call broke.
        const char* what;
        // Held as a callable so that building the table throws nothing; the call happens in the
        // loop at the end.
        std::function<void()> call;
        const char* message;
    };
    // Shared by the lambdas through reference capture and carried from case to case. A case that
    // depends on the contents of v or lv sets them itself just before the call.
    Vec v, o;
    Matrix C;
    std::vector<long> lv;
    const double raw[4] = {1, 2, 3, 4};
    const Case cases[] = {
        {"vec_multiply empty", [&] { MatFunc::vec_multiply({}, {}); }, "Empty vector! MatFunc::vec_multiply"},
        {"vec_multiply sizes", [&] { MatFunc::vec_multiply({1}, {1, 2}); }, "Two vector mismatch! MatFunc::vec_multiply"},
        {"com_pdct empty", [&] { MatFunc::com_pdct({}, v); }, "Empty vector! MatFunc::comp_product"},
        {"com_pdct sizes", [&] { v = {1}; MatFunc::com_pdct({1, 2}, v); }, "Two vector mismatch! MatFunc::comp_product"},
        {"com_pdct3 empty", [&] { MatFunc::com_pdct({}, {1}, o); }, "Empty vector! MatFunc::comp_product"},
        {"com_pdct3 sizes", [&] { MatFunc::com_pdct({1}, {1, 2}, o); }, "Two vector mismatch! MatFunc::comp_product"},
        {"vec_plus_vec empty", [&] { MatFunc::vec_plus_vec(Vec{}, Vec{}, o); }, "Vector empty! function::vec_plus_vec"},
        {"vec_plus_vec sizes", [&] { MatFunc::vec_plus_vec(Vec{1}, Vec{1, 2}, o); },
         "Two vector mismatch! function::vec_plus_vec"},
        {"mat_minus_mat empty", [&] { MatFunc::mat_minus_mat(Matrix{}, Matrix{}, C); },
         "matrix empty! function::mat_minus_mat"},
        {"mat_minus_mat rows", [&] { MatFunc::mat_minus_mat(Matrix{{1}}, Matrix{{1}, {2}}, C); },
         "Two matrix mismatch! function::mat_plus_mat"},
        {"mat_minus_mat cols", [&] { MatFunc::mat_minus_mat(Matrix{{1}}, Matrix{{1, 2}}, C); },
         "Two matrix mismatch! function::mat_plus_mat"},
        {"mat_multiply_vec empty", [&] { MatFunc::mat_multiply_vec({{1}}, {}, o); },
         "Empty matrix or vector! MatFunc::mat_multiply_vec"},
        {"mat_multiply_vec sizes", [&] { MatFunc::mat_multiply_vec({{1}}, {1, 2}, o); },
         "Matrix and vector size mismath! MatFunc::mat_multiply_vec"},
        {"mat_multiply_vec illegal", [&] { MatFunc::mat_multiply_vec({{}}, {1}, o); },
         "Illegal matrix! MatFunc::mat_multiply_vec"},
        {"vec_multiply_mat empty", [&] { MatFunc::vec_multiply_mat({1}, {}, o); },
         "Empty matrix or vector! MatFunc::vec_multiply_mat"},
        {"vec_multiply_mat sizes", [&] { MatFunc::vec_multiply_mat({1, 2}, {{1}}, o); },
         "Matrix and vector size mismath! MatFunc::vec_multiply_mat"},
        {"vec_multiply_mat illegal", [&] { MatFunc::vec_multiply_mat({1}, {{}}, o); },
         "Illegal matrix! MatFunc::vec_multiply_mat"},
        {"At_B_A empty", [&] { MatFunc::At_B_A(Vec{1}, Matrix{}); }, "Empty matrix! MatFunc::At_B_A"},
        {"At_B_A square", [&] { MatFunc::At_B_A(Vec{1, 2}, Matrix{{1}, {2}}); }, "B is not square matrix! MatFunc::At_B_A"},
        {"At_B_A size", [&] { MatFunc::At_B_A(Vec{1}, Matrix{{1, 2}, {3, 4}}); },
         "The size of matrix and vector mismatch! MatFunc::At_B_A"},
        {"At_B_A_ empty", [&] { MatFunc::At_B_A_(Vec{1}, raw, 0); }, "Empty matrix! MatFunc::At_B_A"},
        {"At_B_A_ size", [&] { MatFunc::At_B_A_(Vec{1}, raw, 2); },
         "The size of matrix and vector mismatch! MatFunc::At_B_A"},
        {"At_B_A__ empty", [&] { MatFunc::At_B_A__(Vec{1}, raw, 0, 0); }, "Empty matrix! MatFunc::At_B_A"},
        {"At_B_A__ size", [&] { MatFunc::At_B_A__(Vec{1}, raw, 0, 2); },
         "The size of matrix and vector mismatch! MatFunc::At_B_A"},
        {"At_B_A___ empty", [&] { MatFunc::At_B_A___(raw, raw, 0, 0); }, "Empty matrix! MatFunc::At_B_A"},
        {"At_B_A matrix empty A", [&] { MatFunc::At_B_A(Matrix{}, Matrix{{1}}, C); }, "Empty matrix! MatFunc::At_B_A"},
        {"At_B_A matrix empty B", [&] { MatFunc::At_B_A(Matrix{{1}}, Matrix{}, C); }, "Empty matrix! MatFunc::At_B_A"},
        {"At_B_A matrix square", [&] { MatFunc::At_B_A(Matrix{{1}}, Matrix{{1, 2}}, C); },
         "B is not square matrix! MatFunc::At_B_A"},
        {"At_B_A matrix size", [&] { MatFunc::At_B_A(Matrix{{1, 2}}, Matrix{{1}}, C); },
         "The size of the two matrix mismatch! MatFunc::At_B_A"},
        {"At_A columns", [&] { MatFunc::At_A(Matrix{}, C); }, "The column number of A matrix is zero! MatFunc::At_A"},
        {"At_A rows", [&] { MatFunc::At_A(Matrix{{}}, C); }, "The row number of A matrix is zero! MatFunc::At_A"},
        {"mat_multiply_mat empty", [&] { MatFunc::mat_multiply_mat(Matrix{{1}}, Matrix{}, C); },
         "Empty matrix! MatFunc::mat_multiple_mat"},
        {"mat_multiply_mat sizes", [&] { MatFunc::mat_multiply_mat(Matrix{{1, 2}}, Matrix{{1}}, C); },
         "Two matrix size mismatch! MatFunc::mat_multiple_mat"},
        {"mat_multiply_mat illegal", [&] { MatFunc::mat_multiply_mat(Matrix{{1}}, Matrix{{}}, C); },
         "Illegal matrix! MatFunc::mat_multiply_mat"},
        {"multi_multiply no list", [&] { MatFunc::multi_multiply({}, C); }, "Empty matrix! mat_funcion::multi_multiply!"},
        {"multi_multiply empty first", [&] { MatFunc::multi_multiply({Matrix{}}, C); },
         "Empty matrix! mat_funcion::multi_multiply"},
        {"multi_multiply first not square", [&] { MatFunc::multi_multiply({Matrix{{1, 2}}}, C); },
         "Not square matrix! mat_funcion::multi_multiply"},
        {"multi_multiply orders 2 and 3",
         [&] { MatFunc::multi_multiply({Matrix{{1, 0}, {0, 1}}, Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, C); },
         "Matrices size not equal! mat_funcion::multi_multiply"},
        {"multi_multiply later ragged", [&] { MatFunc::multi_multiply({Matrix{{1, 0}, {0, 1}}, Matrix{{1, 0}, {0}}}, C); },
         "Not square matrix! mat_funcion::multi_multiply"},
        {"RearragneVec", [&] { v = {1, 2}; MatFunc::RearragneVec(v, {0}); },
         "Can not rearrange this vector! MatFunc::RearrangeVec"},
        {"RearragneVec long", [&] { lv = {1}; MatFunc::RearragneVec(lv, {0, 0}); },
         "Can not rearrange this vector! MatFunc::RearrangeVec"},
        {"DelMatElements", [&] { MatFunc::DelMatElements(Matrix{}, {0}, C); },
         "Invalid covariate matrix! mk_slct::DelElements"},
        {"output", [&] { std::ostringstream os; MatFunc::output(Matrix{}, os, 2); }, "The matrix is empty! MatFunc::output"},
    };
    // A mismatch is recorded and the loop goes on, so one changed message does not hide the
    // others.
    for (const Case& c : cases) EXPECT_EQ(testutil::thrown_message(c.call), std::string(c.message)) << c.what;
}
