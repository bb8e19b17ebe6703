#pragma once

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

    /// Bytes held by the chunks.
    std::size_t memoryUsed() const { return m_chunks.size() * ChunkSize; }

  private:
    unsigned char *reserve(std::size_t bytes, RecordRef &ref);

    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    std::size_t m_used = ChunkSize; // bytes used of the last chunk; full: none yet
};

/// The visible records in display order, as refs in blocks of a few thousand, so that a
/// record can be inserted or removed in the middle without moving a million entries.
/// Positions are 0-based.
class RowOrder
{
  public:
    RowOrder() = default;
    RowOrder(RowOrder &&) noexcept = default;
    RowOrder &operator=(RowOrder &&) noexcept = default;

    std::size_t size() const { return m_size; }
    RecordRef at(std::size_t pos) const;
    void set(std::size_t pos, RecordRef ref);
    void pushBack(RecordRef ref);
    void insert(std::size_t pos, RecordRef ref);
    void remove(std::size_t pos);
    void clear();

    std::size_t memoryUsed() const;

  private:
    static constexpr std::uint32_t BlockCapacity = 2048;
    struct Block {
        std::uint32_t count = 0;
        RecordRef refs[BlockCapacity];
    };
    /// Block holding pos and pos's offset in it.
    std::size_t locate(std::size_t pos, std::size_t &offset) const;
    void rebuildStarts(std::size_t fromBlock);

    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<std::size_t> m_starts; // position of each block's first ref
    std::size_t m_size = 0;
};
