// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include <sys/mman.h>

/// Room for n items of a trivial type, not initialised, that a sort fills and drops: mapped
/// on its own and given back to the system when it goes. A large one asks for huge pages,
/// where the items go to many places at once (buckets): a few page faults and TLB entries
/// in place of thousands.
template <typename T> class Scratch
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    Scratch() = default;
    explicit Scratch(std::size_t n) : m_size(n)
    {
        if (n == 0)
            return;
        constexpr std::size_t Huge = std::size_t{2} << 20;
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= Huge) {
            // Over-asked by one huge page, to start on a huge page boundary.
            m_mapped = bytes + Huge;
            void *p =
                mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED) {
                m_map = static_cast<unsigned char *>(p);
                const auto at = (reinterpret_cast<std::uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
                m_data = reinterpret_cast<T *>(at);
                madvise(m_data, bytes, MADV_HUGEPAGE); // a hint: without it, small pages
                return;
            }
            m_mapped = 0;
        }
        m_heap.reset(new T[n]);
        m_data = m_heap.get();
    }
    ~Scratch() { release(); }
    Scratch(Scratch &&other) noexcept { *this = std::move(other); }
    Scratch &operator=(Scratch &&other) noexcept
    {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_map = std::exchange(other.m_map, nullptr);
            m_mapped = std::exchange(other.m_mapped, 0);
            m_heap = std::move(other.m_heap);
        }
        return *this;
    }

    T *data() { return m_data; }
    const T *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }
    /// Its memory goes now.
    void release()
    {
        if (m_map)
            munmap(m_map, m_mapped);
        m_map = nullptr;
        m_mapped = 0;
        m_heap.reset();
        m_data = nullptr;
        m_size = 0;
    }

  private:
    T *m_data = nullptr;
    std::size_t m_size = 0;
    unsigned char *m_map = nullptr;
    std::size_t m_mapped = 0;
    std::unique_ptr<T[]> m_heap;
};

/// Runs f(part, begin, end) on [0, n) in two halves, one on a second thread, when n is
/// large enough for that thread to pay.
