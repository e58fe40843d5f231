// Ids with a generation: what events and other deferred work hold instead of pointers. An id
// names one object (or component) for its whole life; once that one is destroyed its slot may
// serve a new one, but with the next generation, so the old id resolves to nothing and is
// never taken for the newcomer.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

class Component;
class Object;

template <class Tag>
struct Id {
    std::uint32_t index = 0;  // 0: no one
    std::uint32_t generation = 0;
    explicit operator bool() const { return index != 0; }
    bool operator==(const Id&) const = default;
    auto operator<=>(const Id&) const = default;
};

using ObjectId = Id<Object>;
using ComponentId = Id<Component>;

// The slots behind one kind of id. A slot's generation starts at 1 and grows each time its
// holder goes (after four billion reuses of one slot it would wrap; nothing lives that long).
template <class T>
class IdTable {
public:
    using IdType = Id<T>;

    IdType add(T* p) {
        std::uint32_t i = 0;
        if (!free_.empty()) {
            i = free_.back();
            free_.pop_back();
        } else {
            slots_.push_back({nullptr, 1});
            i = static_cast<std::uint32_t>(slots_.size());
        }
        slots_[i - 1].holder = p;
        return {i, slots_[i - 1].generation};
    }

    // The holder went: its id resolves to nothing from now on. Removing twice does nothing.
    void remove(IdType id) {
        if (!id || id.index > slots_.size()) return;
        Slot& s = slots_[id.index - 1];
        if (s.generation != id.generation) return;
        s.holder = nullptr;
        ++s.generation;
        free_.push_back(id.index);
    }

    T* get(IdType id) const {
        if (!id || id.index > slots_.size()) return nullptr;
        const Slot& s = slots_[id.index - 1];
        return s.generation == id.generation ? s.holder : nullptr;
    }

    std::size_t size() const { return slots_.size() - free_.size(); }

private:
    struct Slot {
        T* holder;
        std::uint32_t generation;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

}  // namespace engine
