// The projected residuals of the pair scan's engines, shared by the items
// whose backgrounds are the same columns: one copy, made on the first such
// item's engine, serves them all (the bits each would make), and is let go
// when the last of them is done.
#ifndef VARNEX_MODELS_EPISTASIS_PAIRPROJECTIONS_H
#define VARNEX_MODELS_EPISTASIS_PAIRPROJECTIONS_H

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "stats/Hend3_Permu.h"
#include "stats/PermuKernel.h"

class PairProjections {
public:
    // What makes two engines' projections the same bits: the table of
    // orders and the background's columns, in order (the trait is one a
    // scan).
    using Key = std::vector<const void*>;
    static constexpr long SMALL_BYTES = 32L << 20;

    // The copies take their shares of the bytes all engines' projections
    // hold (Hend3_Permu::ReserveProjected).
    // Copies larger than `small` bytes are held one at a time (see Get).
    explicit PairProjections(long small = SMALL_BYTES) : _small(small) {}
    PairProjections(const PairProjections&) = delete;
    PairProjections& operator=(const PairProjections&) = delete;
    ~PairProjections();
    // One more item of background `key` (all of them before the scan).
    void Expect(const Key& key);
    // The projection of engine h, whose background is `key`: made on h by
    // the first item of the key that asks, null while there is no room
    // (a later item of the key asks again). A copy larger than SMALL_BYTES
    // (32 MB by default) is made only when no other key's is held: the first item of a later
    // key waits for the items of the one before to be done (they are all
    // under way by then, as the items are handed out key by key), so that
    // the scan holds one large copy at a time whatever its threads. Such a
    // copy may pass the engines' shared bound while it is the only one held
    // (Hend3_Permu::ReserveProjected alone): at 1,000 environments it is
    // 1.2 GB, and without it every test point projects the residuals again.
    // Concurrent.
    std::shared_ptr<const PermuKernel::ProjectedOrders> Get(const Key& key, const Hend3_Permu& h);
    // One item of `key` done; the last lets its copy go. Concurrent.
    void Done(const Key& key);
    // An item failed: the scan skips items after it, which are then never
    // done, so no item waits for a copy to be let go any more, and none
    // is made (each engine projects the blocks it sums). Concurrent.
    void Abandon();

private:
    struct Entry {
        long left = 0;
        bool made = false;
        long bytes = 0;
        std::mutex make;
        std::shared_ptr<const PermuKernel::ProjectedOrders> held;
    };
    long _small;
    std::mutex _lock;
    std::condition_variable _freed;  // a copy let go
    long _held = 0;                  // the bytes of the copies held
    bool _abandoned = false;
    std::map<Key, Entry> _entries;
};

#endif
