// IndexList: the positions a matching function returns, in the order it
// reports them. An owned, growable run of machine words that a producer
// writes into directly, past its end, before counting what it wrote.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace ostrel::text {

// Grows with realloc rather than std::vector's allocate-copy-free: a large
// list (beyond the C library's mapping threshold) is then moved by
// remapping its pages, so a list of n entries writes each entry once and
// touches each page once, however often it doubled. Holds nothing until
// the first growth. Move-only.
class IndexList {
public:
    using value_type = std::size_t;
    using iterator = std::size_t*;
    using const_iterator = const std::size_t*;

    IndexList() noexcept = default;
    IndexList(IndexList&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    IndexList& operator=(IndexList&& other) noexcept {
        IndexList taken(std::move(other));
        std::swap(data_, taken.data_);
        std::swap(size_, taken.size_);
        std::swap(capacity_, taken.capacity_);
        return *this;
    }
    IndexList(const IndexList&) = delete;
    IndexList& operator=(const IndexList&) = delete;
    // The list is the one owner of data_, which only realloc and free touch.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    ~IndexList() { std::free(data_); }

    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t* begin() noexcept { return data_; }
    std::size_t* end() noexcept { return data_ + size_; }
    const std::size_t* begin() const noexcept { return data_; }
    const std::size_t* end() const noexcept { return data_ + size_; }
    std::size_t& operator[](std::size_t i) noexcept { return data_[i]; }
    std::size_t operator[](std::size_t i) const noexcept { return data_[i]; }
    operator std::span<const std::size_t>() const noexcept { return {data_, size_}; }

    // Capacity for exactly `capacity` entries (never below size()); throws
    // std::bad_alloc when memory runs out, the list unchanged.
    void reserve(std::size_t capacity) {
        capacity = std::max(capacity, size_);
        if (capacity == 0) return;
        if (capacity > max_capacity) [[unlikely]]
            throw std::bad_alloc();
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
        void* grown = std::realloc(data_, capacity * sizeof(std::size_t));
        if (grown == nullptr) [[unlikely]]
            throw std::bad_alloc();
        data_ = static_cast<std::size_t*>(grown);
        capacity_ = capacity;
    }
    // The room past the end: capacity() - size() entries, written by a
    // producer and then counted with added().
    std::size_t* spare() noexcept { return data_ + size_; }
    void added(std::size_t count) noexcept { size_ += count; }
    void push_back(std::size_t value) {
        if (size_ == capacity_) reserve(capacity_ == 0 ? 4 : 2 * capacity_);
        data_[size_++] = value;
    }

    friend bool operator==(const IndexList& list, const std::vector<std::size_t>& values) {
        return std::equal(list.begin(), list.end(), values.begin(), values.end());
    }

private:
    static constexpr std::size_t max_capacity = ~std::size_t{0} / sizeof(std::size_t);

    std::size_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace ostrel::text
