// Chains fitted ahead on other threads against the same chains fitted in
// turn: every result, the progress lines and the generator state they leave
// must be the same bits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/StatFunc.h"
#include "mixed_fixtures.h"
#include "stats/FitAhead.h"
#include "stats/mixed_model.h"
#include "test_util.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

using mixfix::vec;

// Everything a fit reports, and the next draws of this thread's generator
// (normal ones first: a deviate the chain stored comes out first).
struct Fit {
    vec values;
    std::string printed;
};

void add(vec& v, const vec& x) { v.insert(v.end(), x.begin(), x.end()); }

Fit read_fit(const mixed_model& m, const std::string& printed) {
    Fit f;
    f.printed = printed;
    vec comp, b, se, p;
    m.var_cmp(comp);
    add(f.values, comp);
    for (long k = 0; k < m.X_c(); ++k) {
        double e = 0, s = 0, q = 0;
        m.b(e, s, q, k);
        add(f.values, {e, s, q});
    }
    for (long i = 1; i <= m.r(); ++i) {  // counted back from the last factor
        vec e, s, q;
        m.e(e, s, q, i);
        add(f.values, e);
        add(f.values, s);
        add(f.values, q);
    }
    long seed = 77;
    for (int d = 0; d < 3; ++d) f.values.push_back(StatFunc::gasdev(seed));
    for (int d = 0; d < 3; ++d) f.values.push_back(StatFunc::ran1(seed));
    return f;
}

bool same_bits(const vec& a, const vec& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Mean and covariate fixed, groups random; the observations shifted by
// `shift` to make models of other traits. An odd count of effects (5) leaves
// a stored deviate after an odd number of iterations.
std::unique_ptr<mixed_model> model(double shift) {
    std::unique_ptr<mixed_model> m(new mixed_model());
    vec y = mixfix::unbalanced_y();
    for (std::size_t j = 0; j < y.size(); ++j) y[j] += shift * static_cast<double>(j % 3);
    mixfix::one_way(*m, y, mixfix::unbalanced_groups(), 3);
    m->push_back_X(mixfix::unbalanced_x());
    m->set_method(1, 1, 1);
    return m;
}

// The fit in turn on this thread, after other draws.
Fit inline_fit(double shift, long N) {
    std::unique_ptr<mixed_model> m = model(shift);
    long s = 5;
    StatFunc::gasdev(s);  // a stored deviate the chain must not take
    testing::internal::CaptureStdout();
    m->MCMC(false, N);
    const std::string printed = testing::internal::GetCapturedStdout();
    return read_fit(*m, printed);
}

// The fit of model(shift) at its turn: taken from `ahead` when it has it,
// fitted here otherwise (after other draws, as at a run's turn).
Fit fit_at_turn(FitAhead& ahead, double shift, long N, bool& taken) {
    std::unique_ptr<mixed_model> m = model(shift);
    long s = 9;
    StatFunc::gasdev(s);
    testing::internal::CaptureStdout();
    taken = ahead.take(*m);
    if (!taken) m->MCMC(false, N);
    return read_fit(*m, testing::internal::GetCapturedStdout());
}

}  // namespace

TEST(FitAhead, FitsAheadAreTheFitsInTurn) {
    const long N = 151;  // 11 N = 1661 iterations: blocks and an odd tail
    const std::vector<double> shifts{0.0, 0.7, -1.3};
    std::vector<Fit> own;
    for (double s : shifts) own.push_back(inline_fit(s, N));
    for (int workers : {1, 2}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        FitAhead ahead;
        std::vector<std::unique_ptr<mixed_model>> later;
        for (std::size_t i = 1; i < shifts.size(); ++i) later.push_back(model(shifts[i]));
        ahead.start(std::move(later), N, workers, 3);
        for (std::size_t i = 0; i < shifts.size(); ++i) {
            bool taken = false;
            const Fit f = fit_at_turn(ahead, shifts[i], N, taken);
            EXPECT_EQ(taken, i > 0) << i;
            EXPECT_TRUE(same_bits(f.values, own[i].values)) << i;
            EXPECT_EQ(f.printed, own[i].printed);
        }
        // Each is taken once.
        std::unique_ptr<mixed_model> again = model(shifts[1]);
        EXPECT_FALSE(ahead.take(*again));
    }
}

TEST(FitAhead, OnlyTheSameUnfittedModelIsTaken) {
    FitAhead ahead;
    std::vector<std::unique_ptr<mixed_model>> later;
    later.push_back(model(0.5));
    ahead.start(std::move(later), 20, 1, 1);
    // One observation changed in its last bit, the methods, an added column,
    // a fitted model: none is the model started.
    std::unique_ptr<mixed_model> other = model(0.5 + 1e-15);
    EXPECT_FALSE(ahead.take(*other));
    std::unique_ptr<mixed_model> methods = model(0.5);
    methods->set_method(1, 1, 2);
    EXPECT_FALSE(ahead.take(*methods));
    std::unique_ptr<mixed_model> wider = model(0.5);
    wider->push_back_X(mixfix::unbalanced_x());
    EXPECT_FALSE(ahead.take(*wider));
    std::unique_ptr<mixed_model> fitted = model(0.5);
    testing::internal::CaptureStdout();
    fitted->MCMC(false, 20);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ahead.take(*fitted));
    std::unique_ptr<mixed_model> same = model(0.5);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ahead.take(*same));
    testing::internal::GetCapturedStdout();
}

TEST(FitAhead, AFailedFitIsRethrownAtItsTurn) {
    std::unique_ptr<mixed_model> own = model(0.0);
    const std::string refused = testutil::thrown_message([&] { own->MCMC(false, 0); });
    ASSERT_FALSE(refused.empty());
    FitAhead ahead;
    std::vector<std::unique_ptr<mixed_model>> later;
    later.push_back(model(0.0));
    ahead.start(std::move(later), 0, 1, 1);
    std::unique_ptr<mixed_model> m = model(0.0);
    testing::internal::CaptureStdout();
    EXPECT_THROW_MSG(ahead.take(*m), refused);
    testing::internal::GetCapturedStdout();
}

// A worker the system cannot start: nothing is taken (no taker waits for a
// fit that never comes) and every model is fitted in turn, to the same bits.
TEST(FitAhead, AWorkerThatCannotStartLeavesEveryFitToItsTurn) {
    const long N = 40;
    const std::vector<double> shifts{0.4, -0.9, 1.1};
    std::vector<Fit> own;
    for (double s : shifts) own.push_back(inline_fit(s, N));
    for (int allowed : {0, 1}) {
        SCOPED_TRACE(testing::Message() << allowed << " threads allowed");
        FitAhead ahead;
        std::vector<std::unique_ptr<mixed_model>> later;
        for (double s : shifts) later.push_back(model(s));
        FitAhead::limit_threads(allowed);
        ahead.start(std::move(later), N, 2, 1);
        FitAhead::limit_threads(-1);
        for (std::size_t i = 0; i < shifts.size(); ++i) {
            bool taken = true;
            const Fit f = fit_at_turn(ahead, shifts[i], N, taken);
            EXPECT_FALSE(taken) << i;
            EXPECT_TRUE(same_bits(f.values, own[i].values)) << i;
            EXPECT_EQ(f.printed, own[i].printed);
        }
    }
}
