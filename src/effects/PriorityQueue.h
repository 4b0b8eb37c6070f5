#pragma once
// The slicer's expiry queue: entries sorted ascending by priority only when read, so a run of
// pushes costs one sort. The sort is stable, so among equal priorities the top is the one pushed
// last. A NaN priority sorts below every number, which keeps the ordering strict and weak.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace effects {

template <class T>
class PriorityQueue {
public:
    struct Entry {
        T object;
        double priority;
    };

    void push(T object, double priority) {
        entries.push_back(Entry{std::move(object), priority});
        isSorted = false;
    }

    void sort() {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return key(a.priority) < key(b.priority);
        });
        isSorted = true;
    }

    bool empty() const { return entries.empty(); }

    // The greatest priority, the last pushed among equals; std::out_of_range when empty.
    const Entry& top() {
        if (entries.empty()) {
            throw std::out_of_range("PriorityQueue.top: the queue is empty");
        }
        if (!isSorted) {
            sort();
        }
        return entries.back();
    }

    Entry pop() {
        Entry e = top();
        entries.pop_back();
        return e;
    }

    std::vector<Entry> entries;
    bool isSorted = false;

private:
    static double key(double p) { return std::isnan(p) ? -HUGE_VAL : p; }
};

} // namespace effects
