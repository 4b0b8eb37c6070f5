#pragma once
// A growable flat list of trivially copyable numbers for the OBJ reader's hot path: new slots are
// not zero-filled before they are written, and growth goes through realloc, which moves large
// blocks by remapping their pages instead of copying them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace lib3d::loaders::detail {

template <class T>
class FlatList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    FlatList() = default;
    FlatList(const FlatList&) = delete;
    FlatList& operator=(const FlatList&) = delete;
    FlatList(FlatList&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    FlatList& operator=(FlatList&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~FlatList() { std::free(data_); }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    // Empties the list and keeps its memory.
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    const T* data() const { return data_; }
    T operator[](size_t i) const { return data_[i]; }
    std::span<const T> span() const { return {data_, size_}; }

    // Room for n more values at the end; returns where they go.
    T* grow(size_t n) {
        if (n > capacity_ - size_) {
            reserve(std::max(size_ + n, capacity_ * 2));
        }
        T* out = data_ + size_;
        size_ += n;
        return out;
    }
    void push(T a, T b) {
        T* out = grow(2);
        out[0] = a;
        out[1] = b;
    }
    void push(T a, T b, T c) {
        T* out = grow(3);
        out[0] = a;
        out[1] = b;
        out[2] = c;
    }
    // Lengthens the list to n values with `fill` (a shorter n changes nothing).
    void extendTo(size_t n, T fill) {
        if (n > size_) {
            T* out = grow(n - size_);
            std::fill(out, data_ + size_, fill);
        }
    }

private:
    void reserve(size_t capacity) {
        capacity = std::max<size_t>(capacity, 1024);
        if (capacity > SIZE_MAX / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* grown = std::realloc(data_, capacity * sizeof(T));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        data_ = static_cast<T*>(grown);
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

} // namespace lib3d::loaders::detail
