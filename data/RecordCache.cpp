// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/RecordCache.h"

#include "session/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace
{

// Packs records of five values into large byte chunks and keeps their display order as blocks of
// refs. Appending measures a whole record first, takes one contiguous stretch of the current
// chunk, writes the values one after another and hands back a ref made of chunk number and offset.
// Reading decodes from that ref, stepping over the values before the wanted one. The row order
// stores only such refs, so inserting or removing a row leaves the packed bytes alone. Its blocks
// and their table of first positions must stay in step, because every lookup by position goes
// through that table.
constexpr unsigned char NullMark = 0xFF;
constexpr unsigned char LongMark = 0xFE;
constexpr std::size_t MaxValueBytes = 0xFFFF; // the longest varchar value

// Must agree byte for byte with packValue, since the space is reserved by this figure. A length of
// 253 takes 254 bytes; 254 needs the long form and takes 257.
std::size_t packedSize(std::size_t length, bool null)
{
    if (null)
        return 1;
    return length < LongMark ? 1 + length : 3 + length;
}

// Returns the position after the value, where the next one goes. The long form stores the low byte
// first: a length of 300 becomes 0xFE, 0x2C, 0x01.
unsigned char *packValue(unsigned char *out, const char *bytes, std::size_t length, bool null)
{
    if (null) {
        *out++ = NullMark;
        return out;
    }
    if (length < LongMark) {
        *out++ = static_cast<unsigned char>(length);
    } else {
        *out++ = LongMark;
        *out++ = static_cast<unsigned char>(length & 0xFF);
        *out++ = static_cast<unsigned char>(length >> 8);
    }
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (length)
        std::memcpy(out, bytes, length);
    return out + length;
}

// A longer length would lose its high bits in the two length bytes, and every later value of the
// record would then be read from the wrong place.
void checkLength(std::size_t length)
{
    if (length > MaxValueBytes)
        throw EDBClient(Problem(ErrorKind::CachedValueTooLong));
}

} // namespace

void RecordBuffer::clear()
{
    for (int i = 0; i < RecordFieldCount; ++i) {
        text[static_cast<std::size_t>(i)].clear();
        null[static_cast<std::size_t>(i)] = true;
    }
}

void RecordBuffer::assign(const RecordValues &values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        text[i].assign(values[i].bytes);
        null[i] = values[i].null;
    }
}

// The views point into this buffer's strings, so they hold only until the buffer is changed or
// destroyed.
RecordValues RecordBuffer::values() const
{
    RecordValues v;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = FieldValue{null[i] ? std::string_view{} : std::string_view{text[i]}, null[i]};
    return v;
}

unsigned char *RecordArena::reserve(std::size_t bytes, RecordRef &ref)
{
    // m_used starts at ChunkSize, so the first record also comes through here and creates the
    // first chunk. Five values of the greatest length need 327690 bytes, so a record always fits
    // in a fresh chunk.
    if (m_used + bytes > ChunkSize) {
        // A record never spans two chunks; the tail of the last one stays unused.
        if (m_chunks.size() >= (std::size_t{1} << (32 - ChunkBits)))
            throw EDBClient(Problem(ErrorKind::RecordCacheFull));
        m_chunks.push_back(std::make_unique_for_overwrite<unsigned char[]>(ChunkSize));
        m_used = 0;
    }
    // The offset is below ChunkSize, so it never touches the chunk bits: offset 16 in the second
    // chunk gives 0x100010.
    ref = static_cast<RecordRef>(((m_chunks.size() - 1) << ChunkBits) | m_used);
    unsigned char *out = m_chunks.back().get() + m_used;
    m_used += bytes;
    return out;
}

RecordRef RecordArena::append(const RecordValues &values)
{
    // All lengths are checked before space is taken, so a value that is too long throws with the
    // arena unchanged.
    std::size_t bytes = 0;
    for (const FieldValue &v : values) {
        checkLength(v.bytes.size());
        bytes += packedSize(v.bytes.size(), v.null);
    }
    RecordRef ref;
    unsigned char *out = reserve(bytes, ref);
    for (const FieldValue &v : values)
        out = packValue(out, v.bytes.data(), v.bytes.size(), v.null);
    return ref;
}

namespace
{
/// Copies a short value without a call: most values of a row are a few bytes, where a
/// library call costs more than the copy. Reads and writes only [from, from + n).
inline void copyShort(unsigned char *to, const char *from, std::size_t n)
{
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(to, from, n);
            return;
        }
        // The two copies may overlap: for 11 bytes they cover 0 to 7 and 3 to 10, which spares a
        // loop over the remainder.
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        // First, middle and last cover one to three bytes: for n = 2 the indexes are 0, 1, 1.
        to[0] = static_cast<unsigned char>(from[0]);
        to[n / 2] = static_cast<unsigned char>(from[n / 2]);
        to[n - 1] = static_cast<unsigned char>(from[n - 1]);
    }
}
} // namespace

RecordRef RecordArena::append(const char *const *values, const unsigned long *lengths,
                              const int *columns)
{
    // This runs once per fetched row: one pass to size the record, one to pack it.
    std::size_t length[RecordFieldCount];
    const char *bytes[RecordFieldCount];
    std::size_t total = 0;
    for (int f = 0; f < RecordFieldCount; ++f) {
        const int c = columns[f];
        bytes[f] = values[c];
        // A null pointer marks a null value, whatever its length entry says; its length of 0 then
        // counts as the single mark byte below.
        length[f] = bytes[f] ? lengths[c] : 0;
        if (length[f] > MaxValueBytes) [[unlikely]]
            checkLength(length[f]);
        total += length[f] + (length[f] < LongMark ? 1 : 3);
    }
    RecordRef ref;
    unsigned char *out;
    // With no chunk yet m_used equals ChunkSize, so this test fails and back() is not called on an
    // empty vector.
    if (m_used + total <= ChunkSize) [[likely]] {
        ref = static_cast<RecordRef>(((m_chunks.size() - 1) << ChunkBits) | m_used);
        out = m_chunks.back().get() + m_used;
        m_used += total;
    } else {
        out = reserve(total, ref);
    }
    for (int f = 0; f < RecordFieldCount; ++f) {
        const std::size_t n = length[f];
        if (!bytes[f]) {
            *out++ = NullMark;
        } else if (n < LongMark) [[likely]] {
            *out++ = static_cast<unsigned char>(n);
            copyShort(out, bytes[f], n);
            out += n;
        } else {
            out = packValue(out, bytes[f], n, false);
        }
    }
    return ref;
}

// Values have no index, so the walk starts at the record's first one. The field must be below
// RecordFieldCount, or the walk runs on past the record. The view points into the chunk and lives
// as long as it does.
FieldValue RecordArena::value(RecordRef ref, int field) const
{
    const unsigned char *p = m_chunks[ref >> ChunkBits].get() + (ref & (ChunkSize - 1));
    for (int i = 0;; ++i) {
        unsigned char mark = *p++;
        std::size_t length = 0;
        bool null = mark == NullMark;
        if (mark == LongMark) {
            length = p[0] | (std::size_t{p[1]} << 8);
            p += 2;
        } else if (!null) {
            length = mark;
        }
        if (i == field)
            return FieldValue{null ? std::string_view{}
                                   : std::string_view(reinterpret_cast<const char *>(p), length),
                              null};
        p += length;
    }
}

RecordValues RecordArena::values(RecordRef ref) const
{
    RecordValues v;
    for (int i = 0; i < RecordFieldCount; ++i)
        v[static_cast<std::size_t>(i)] = value(ref, i);
    return v;
}

std::unique_ptr<RowOrder::Block> RowOrder::Block::nearFrom(RecordRef base)
{
    auto block = std::make_unique<Block>();
    block->base = base;
    block->near = std::make_unique_for_overwrite<std::uint16_t[]>(BlockCapacity);
    return block;
}

// Widening copies only the first count entries, so those must be valid before a put that may
// widen.
void RowOrder::Block::put(std::size_t i, RecordRef ref)
{
    if (!fits(ref))
        widen();
    if (wide)
        wide[i] = ref;
    else
        near[i] = static_cast<std::uint16_t>(ref - base);
}

void RowOrder::Block::widen()
{
    if (wide)
        return;
    wide = std::make_unique_for_overwrite<RecordRef[]>(BlockCapacity);
    for (std::uint32_t i = 0; i < count; ++i)
        wide[i] = base + near[i];
    near.reset();
}

void RowOrder::Block::shift(std::size_t to, std::size_t from, std::size_t n)
{
    if (wide)
        std::memmove(wide.get() + to, wide.get() + from, n * sizeof(RecordRef));
    else
        std::memmove(near.get() + to, near.get() + from, n * sizeof(std::uint16_t));
}

std::size_t RowOrder::Block::bytes() const
{
    return sizeof(Block) + BlockCapacity * (wide ? sizeof(RecordRef) : sizeof(std::uint16_t));
}

// Needs at least one block. With starts 0, 1024 and 1500, position 1100 gives block 1, offset 76.
std::size_t RowOrder::locate(std::size_t pos, std::size_t &offset) const
{
    // The last block whose first position is <= pos.
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    std::size_t b = static_cast<std::size_t>(it - m_starts.begin()) - 1;
    offset = pos - m_starts[b];
    return b;
}

// The entries before fromBlock must already be right; the new starts are summed up from them.
void RowOrder::rebuildStarts(std::size_t fromBlock)
{
    m_starts.resize(m_blocks.size());
    std::size_t start =
        fromBlock == 0 ? 0 : m_starts[fromBlock - 1] + m_blocks[fromBlock - 1]->count;
    for (std::size_t b = fromBlock; b < m_blocks.size(); ++b) {
        m_starts[b] = start;
        start += m_blocks[b]->count;
    }
}

RecordRef RowOrder::at(std::size_t pos) const
{
    std::size_t offset;
    std::size_t b = locate(pos, offset);
    return m_blocks[b]->get(offset);
}

void RowOrder::set(std::size_t pos, RecordRef ref)
{
    std::size_t offset;
    std::size_t b = locate(pos, offset);
    m_blocks[b]->put(offset, ref);
}

void RowOrder::pushBackSlow(RecordRef ref)
{
    // A new block starts when the last is full or the record lies beyond its reach (the
    // next arena chunk).
    if (m_blocks.empty() || m_blocks.back()->count == BlockCapacity ||
        !m_blocks.back()->fits(ref)) {
        m_blocks.push_back(Block::nearFrom(ref));
        // m_size is still the count before this record, hence the new block's first position.
        m_starts.push_back(m_size);
    }
    Block &block = *m_blocks.back();
    block.put(block.count++, ref);
    ++m_size;
}

void RowOrder::insert(std::size_t pos, RecordRef ref)
{
    // This also covers the empty order, where locate would have no block to find.
    if (pos == m_size) {
        pushBack(ref);
        return;
    }
    std::size_t offset;
    std::size_t b = locate(pos, offset);
    // Done before the split, so that both halves take the same form.
    if (!m_blocks[b]->fits(ref))
        m_blocks[b]->widen();
    if (m_blocks[b]->count == BlockCapacity) {
        // Split the full block in halves; only this block's refs move.
        Block &first = *m_blocks[b];
        auto second = std::make_unique<Block>();
        // The deltas are copied unchanged, so they need the same base.
        second->base = first.base;
        std::uint32_t keep = BlockCapacity / 2;
        second->count = first.count - keep;
        if (first.wide) {
            second->wide = std::make_unique_for_overwrite<RecordRef[]>(BlockCapacity);
            std::memcpy(second->wide.get(), first.wide.get() + keep,
                        second->count * sizeof(RecordRef));
        } else {
            second->near = std::make_unique_for_overwrite<std::uint16_t[]>(BlockCapacity);
            std::memcpy(second->near.get(), first.near.get() + keep,
                        second->count * sizeof(std::uint16_t));
        }
        first.count = keep;
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(second));
        // Offset 512 stays as the end of the first half; offset 700 becomes 188 in the second.
        if (offset > keep) {
            ++b;
            offset -= keep;
        }
    }
    Block &block = *m_blocks[b];
    // Opens the gap using the old count, so it comes before the increment.
    block.shift(offset + 1, offset, block.count - offset);
    ++block.count;
    block.put(offset, ref);
    ++m_size;
    rebuildStarts(b);
}

void RowOrder::remove(std::size_t pos)
{
    std::size_t offset;
    std::size_t b = locate(pos, offset);
    Block &block = *m_blocks[b];
    block.shift(offset, offset + 1, block.count - offset - 1);
    --block.count;
    --m_size;
    // No empty block may remain: a backward visit takes count - 1 of the block it steps into,
    // which would wrap around at zero.
    if (block.count == 0)
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(b));
    if (m_blocks.empty())
        m_starts.clear();
    else
        rebuildStarts(std::min(b, m_blocks.size() - 1));
}

void RowOrder::clear()
{
    m_blocks.clear();
    m_starts.clear();
    m_size = 0;
}

std::size_t RowOrder::memoryUsed() const
{
    std::size_t bytes = m_blocks.capacity() * sizeof(void *) +
                        m_starts.capacity() * sizeof(std::size_t);
    for (const auto &block : m_blocks)
        bytes += block->bytes();
    return bytes;
}
