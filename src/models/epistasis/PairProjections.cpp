#include "models/epistasis/PairProjections.h"

PairProjections::~PairProjections() {
    for (auto& kv : _entries) Hend3_Permu::ReleaseProjected(kv.second.bytes);
}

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
    if (e->made) return e->held;
    const long bytes = static_cast<long>(PermuKernel::ProjectedBytes(h.Get_n(), h.PermuNum()));
    {
        std::unique_lock<std::mutex> lock(_lock);
        if (bytes > _small) _freed.wait(lock, [&] { return _held == 0 || _abandoned; });
        if (_abandoned || !Hend3_Permu::ReserveProjected(bytes, bytes > _small)) return nullptr;
        e->bytes = bytes;
        _held += bytes;
    }
    e->made = true;
    e->held = h.MakeProjected();
    return e->held;
}

void PairProjections::Done(const Key& key) {
    {
        std::shared_ptr<const PermuKernel::ProjectedOrders> drop;  // freed outside the lock
        std::lock_guard<std::mutex> lock(_lock);
        const auto it = _entries.find(key);
        if (it == _entries.end() || --it->second.left > 0) return;
        Hend3_Permu::ReleaseProjected(it->second.bytes);
        _held -= it->second.bytes;
        it->second.bytes = 0;
        drop = std::move(it->second.held);
    }
    // Freed (the items' engines let theirs go before they are done): the
    // next key's copy may be made.
    _freed.notify_all();
}

void PairProjections::Abandon() {
    {
        std::lock_guard<std::mutex> lock(_lock);
        _abandoned = true;
    }
    _freed.notify_all();
}
