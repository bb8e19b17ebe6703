// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Where a packed record lives in the arena: chunk number in the high bits, offset in the
/// low ones. Four bytes, so that the row order of a million records stays small.
using RecordRef = std::uint32_t;

constexpr int RecordFieldCount = 5;

/// One value as the cache holds it: bytes (integers as their decimal text) or null.
struct FieldValue {
    std::string_view bytes;
    bool null = true;
};

using RecordValues = std::array<FieldValue, RecordFieldCount>;

/// An editable copy of one record (the edit buffer). The strings keep their capacity, so
/// editing one record after another does not allocate.
struct RecordBuffer {
    std::array<std::string, RecordFieldCount> text;
    std::array<bool, RecordFieldCount> null{true, true, true, true, true};

    void clear();
    void assign(const RecordValues &values);
    RecordValues values() const;
};

/// Packed records in large chunks, never moved once written. Per value one length byte
/// (0xFF null; 0xFE announces a two-byte length for long server values), then the bytes.
/// Records are only appended; a record that is replaced stays where it is, because the
/// change log may still need it as old values.
class RecordArena
{
  public:
    static constexpr unsigned ChunkBits = 20; // 1 MiB chunks
    static constexpr std::size_t ChunkSize = std::size_t{1} << ChunkBits;

    RecordArena() = default;
    RecordArena(RecordArena &&) noexcept = default;
    RecordArena &operator=(RecordArena &&) noexcept = default;

    /// Appends a record; throws EDBClient when the cache is full (4 GiB).
    RecordRef append(const RecordValues &values);
    /// Appends a record straight from a row of the server (values[i] nullptr: null).
    RecordRef append(const char *const *values, const unsigned long *lengths, const int *columns);
    FieldValue value(RecordRef ref, int field) const;
    RecordValues values(RecordRef ref) const;

    /// The packed values of a record, for a caller that walks many records fast.
    const unsigned char *packed(RecordRef ref) const
    {
        return m_chunks[ref >> ChunkBits].get() + (ref & (ChunkSize - 1));
    }
    /// Reads the packed value at p and moves p past it.
    static FieldValue readPacked(const unsigned char *&p)
    {
        const unsigned char mark = *p++;
        if (mark == 0xFF)
            return FieldValue{};
        std::size_t length = mark;
        if (mark == 0xFE) {
            length = p[0] | (std::size_t{p[1]} << 8);
            p += 2;
        }
        FieldValue v{std::string_view(reinterpret_cast<const char *>(p), length), false};
        p += length;
        return v;
    }

    /// The chunks where records lie, for a worker that reads them while the arena grows
    /// (a chunk never moves; the arena must outlive the worker's reading).
    std::size_t chunkCount() const { return m_chunks.size(); }
    const unsigned char *chunk(std::size_t i) const { return m_chunks[i].get(); }
    /// Bytes written so far into chunk i; those after them are the arena's to write next.
    std::size_t chunkUsed(std::size_t i) const
    {
        return i + 1 == m_chunks.size() ? m_used : ChunkSize;
    }

    /// Bytes held by the chunks.
    std::size_t memoryUsed() const { return m_chunks.size() * ChunkSize; }

  private:
    unsigned char *reserve(std::size_t bytes, RecordRef &ref);

    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    std::size_t m_used = ChunkSize; // bytes used of the last chunk; full: none yet
};

/// The visible records in display order, as refs in blocks of a thousand, so that a
/// record can be inserted or removed in the middle without moving a million entries.
/// Records fetched in one pass lie close together in the arena: a block of them keeps one
/// base ref and two bytes per record; a block that gets a record from far away (an edit
/// or an insert, appended at the arena's end) changes to four bytes per record. Positions
/// are 0-based.
class RowOrder
{
  public:
    RowOrder() = default;
    RowOrder(RowOrder &&) noexcept = default;
    RowOrder &operator=(RowOrder &&) noexcept = default;

    std::size_t size() const { return m_size; }
    RecordRef at(std::size_t pos) const;
    void set(std::size_t pos, RecordRef ref);
    void pushBack(RecordRef ref)
    {
        // A fetch appends records one after another, close together in the arena.
        if (!m_blocks.empty()) [[likely]] {
            Block &last = *m_blocks.back();
            if (last.count < BlockCapacity && !last.wide && ref >= last.base &&
                ref - last.base <= 0xFFFF) [[likely]] {
                last.near[last.count++] = static_cast<std::uint16_t>(ref - last.base);
                ++m_size;
                return;
            }
        }
        pushBackSlow(ref);
    }
    void insert(std::size_t pos, RecordRef ref);
    void remove(std::size_t pos);
    void clear();

    /// Calls f(pos, ref) for the positions [from, to) in order, or from to-1 down to from
    /// when backward, until f returns true; returns the position where it did, or npos.
    template <typename F>
    std::size_t visit(std::size_t from, std::size_t to, bool backward, F &&f) const;

    /// Writes every ref in order to out, which has room for size() of them.
    void copyTo(RecordRef *out) const
    {
        for (const auto &block : m_blocks) {
            const std::uint32_t n = block->count;
            if (block->wide) {
                std::copy(block->wide.get(), block->wide.get() + n, out);
            } else {
                const RecordRef base = block->base;
                const std::uint16_t *near = block->near.get();
                for (std::uint32_t i = 0; i < n; ++i)
                    out[i] = base + near[i];
            }
            out += n;
        }
    }

    std::size_t memoryUsed() const;

  private:
    static constexpr std::uint32_t BlockCapacity = 1024;
    struct Block {
        std::uint32_t count = 0;
        RecordRef base = 0;                    // near: every ref is base + a delta
        std::unique_ptr<std::uint16_t[]> near; // two bytes a record, or
        std::unique_ptr<RecordRef[]> wide;     // four

        static std::unique_ptr<Block> nearFrom(RecordRef base);
        RecordRef get(std::size_t i) const { return wide ? wide[i] : base + near[i]; }
        bool fits(RecordRef ref) const { return wide || (ref >= base && ref - base <= 0xFFFF); }
        void put(std::size_t i, RecordRef ref);
        /// Makes room for any ref.
        void widen();
        /// Moves n entries from `from` to `to` within the block (overlap allowed).
        void shift(std::size_t to, std::size_t from, std::size_t n);
        std::size_t bytes() const;
    };
    /// Block holding pos and pos's offset in it.
    std::size_t locate(std::size_t pos, std::size_t &offset) const;
    void rebuildStarts(std::size_t fromBlock);
    void pushBackSlow(RecordRef ref);

    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<std::size_t> m_starts; // position of each block's first ref
    std::size_t m_size = 0;
};

template <typename F>
std::size_t RowOrder::visit(std::size_t from, std::size_t to, bool backward, F &&f) const
{
    constexpr std::size_t npos = static_cast<std::size_t>(-1);
    if (from >= to)
        return npos;
    std::size_t offset;
    if (!backward) {
        std::size_t b = locate(from, offset);
        std::size_t pos = from;
        for (; pos < to; ++b, offset = 0) {
            const Block &block = *m_blocks[b];
            const std::size_t end = std::min<std::size_t>(block.count, offset + (to - pos));
            if (block.wide) {
                for (; offset < end; ++offset, ++pos)
                    if (f(pos, block.wide[offset]))
                        return pos;
            } else {
                for (; offset < end; ++offset, ++pos)
                    if (f(pos, block.base + block.near[offset]))
                        return pos;
            }
        }
        return npos;
    }
    std::size_t b = locate(to - 1, offset);
    std::size_t pos = to - 1;
    for (;;) {
        const Block &block = *m_blocks[b];
        for (std::size_t k = offset + 1; k-- > 0;) {
            if (f(pos, block.get(k)))
                return pos;
            if (pos == from)
                return npos;
            --pos;
        }
        --b;
        offset = m_blocks[b]->count - 1;
    }
}
