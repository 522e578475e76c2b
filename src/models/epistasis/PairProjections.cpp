#include "models/epistasis/PairProjections.h"

void PairProjections::Expect(const Key& key) { ++_entries[key].left; }

std::shared_ptr<const PermuKernel::ProjectedOrders> PairProjections::Get(const Key& key, const Hend3_Permu& h) {
    Entry* e = nullptr;
    {
        std::lock_guard<std::mutex> lock(_lock);
        const auto it = _entries.find(key);
        if (it == _entries.end()) return nullptr;
        e = &it->second;
    }
    // The first item of the key makes the copy; the others of the key wait
    // for it, those of other keys do not.
    std::lock_guard<std::mutex> make(e->make);
    if (e->tried) return e->held;
    e->tried = true;
    const double bytes = PermuKernel::ProjectedBytes(h.Get_n(), h.PermuNum());
    {
        std::lock_guard<std::mutex> lock(_lock);
        if (_held + bytes > _budget || e->left <= 0) return nullptr;
        _held += bytes;
        e->bytes = bytes;
    }
    e->held = h.MakeProjected();
    return e->held;
}

void PairProjections::Done(const Key& key) {
    std::shared_ptr<const PermuKernel::ProjectedOrders> drop;  // freed outside the lock
    std::lock_guard<std::mutex> lock(_lock);
    const auto it = _entries.find(key);
    if (it == _entries.end() || --it->second.left > 0) return;
    _held -= it->second.bytes;
    it->second.bytes = 0.0;
    drop = std::move(it->second.held);
}
