// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/RecordCache.h"
#include "session/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

// Exercises the row order and the record arena in memory, without a server or a dataset. RowOrder
// runs beside a plain vector that takes the same changes, so a mistake in splitting or widening
// blocks shows as a difference between the two. The arena is checked by a round trip: append turns
// a record's values into a RecordRef and values turns the ref back. Each test builds its own
// objects, so nothing carries over between them.
TEST(RowOrderTest, AgreesWithAVectorUnderInsertsAndRemoves)
{
    RowOrder order;
    std::vector<RecordRef> model;
    // Refs as a fetch makes them: record after record, then on into the next chunk; the
    // far refs of edits and inserts below widen the blocks they land in.
    for (RecordRef r = 0; r < 5000; ++r) {
        const RecordRef ref = r < 3000 ? r * 40 : (RecordRef{1} << RecordArena::ChunkBits) + r * 7;
        order.pushBack(ref);
        model.push_back(ref);
    }
    // The fixed seed gives the same sequence of operations on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    for (RecordRef r = 100000; r < 130000; ++r) {
        // The position may equal the size, which is a valid insert at the end but no existing row;
        // remove and set therefore skip it.
        std::size_t pos = random() % (model.size() + 1);
        // Two of the four outcomes insert and one removes, so 30000 rounds leave roughly 5000 +
        // 15000 - 7500 = 12500 refs.
        switch (random() % 4) {
        case 0:
        case 1: // more inserts than removes: blocks split
            order.insert(pos, r);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(pos), r);
            break;
        case 2:
            if (pos < model.size()) {
                order.remove(pos);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(pos));
            }
            break;
        case 3:
            if (pos < model.size()) {
                order.set(pos, r);
                model[pos] = r;
            }
            break;
        }
        ASSERT_EQ(order.size(), model.size());
    }
    for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(order.at(i), model[i]) << "at " << i;
    // Visiting walks the same refs, either way, and stops where asked.
    for (bool backward : {false, true}) {
        std::vector<RecordRef> seen;
        const std::size_t from = 1234, to = model.size() - 77;
        // Returning false asks visit to go on; the range includes from and excludes to, so the
        // last 77 refs are not seen.
        order.visit(from, to, backward, [&](std::size_t pos, RecordRef ref) {
            EXPECT_EQ(ref, model[pos]);
            seen.push_back(ref);
            return false;
        });
        std::vector<RecordRef> expected(model.begin() + 1234, model.end() - 77);
        if (backward)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
        // Returning true stops the walk, and visit gives back the position it stopped at. That is
        // 4321 from either end, not the number of steps taken.
        EXPECT_EQ(order.visit(0, model.size(), backward,
                              [](std::size_t pos, RecordRef) { return pos == 4321; }),
                  4321u);
    }
}

TEST(RowOrderTest, FetchedRowsTakeTwoBytesEach)
{
    RowOrder order;
    for (RecordRef r = 0; r < 100000; ++r)
        order.pushBack(r * 39);
    // The refs run up to 99999 * 39 = 3899961, too large for two bytes by themselves. The bound is
    // 210000 bytes: two per row plus a tenth of a byte per row for everything else.
    EXPECT_LT(order.memoryUsed(), 100000u * 2 + 100000u / 10);
}

TEST(RowOrderTest, EmptiesAndRefills)
{
    RowOrder order;
    for (RecordRef r = 0; r < 3000; ++r)
        order.pushBack(r);
    // Removing from the middle ends with position 0 when one ref is left, so the loop reaches a
    // truly empty order.
    while (order.size())
        order.remove(order.size() / 2);
    // An emptied order has to accept an insert at 0 again. Then 41 goes in front of 42, and 43
    // goes in at position 2, which is the end.
    order.insert(0, 42);
    order.insert(0, 41);
    order.insert(2, 43);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.at(0), 41u);
    EXPECT_EQ(order.at(1), 42u);
    EXPECT_EQ(order.at(2), 43u);
}

TEST(RecordArenaTest, KeepsNullEmptyAndLongValuesApart)
{
    RecordArena arena;
    // A length of 300 does not fit in one byte, unlike those of the other values.
    const std::string longValue(300, 'x'); // a wide server column
    RecordValues in{FieldValue{"", false}, FieldValue{{}, true}, FieldValue{longValue, false},
                    FieldValue{"-5", false}, FieldValue{"中文😀", false}};
    RecordRef first = arena.append(in);
    // Enough records to fill more than one chunk: earlier ones must not move.
    RecordRef last = first;
    for (int i = 0; i < 5000; ++i)
        last = arena.append(in);
    for (RecordRef ref : {first, last}) {
        RecordValues out = arena.values(ref);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Null and empty values can have the same bytes, so the flag is compared separately.
            EXPECT_EQ(out[i].null, in[i].null) << i;
            EXPECT_EQ(out[i].bytes, in[i].bytes) << i;
        }
    }
    // The bits above ChunkBits number the chunk, so this proves the loop really went past the
    // first one.
    EXPECT_NE(first >> RecordArena::ChunkBits, last >> RecordArena::ChunkBits);
}

// A row as the server sends it, columns in another order than the fields: every length a
// short value can have, the two-byte length, and nulls, each byte where it was.
TEST(RecordArenaTest, PacksServerRowsOfEveryLength)
{
    RecordArena arena;
    const int columns[RecordFieldCount] = {4, 2, 0, 3, 1};
    std::vector<std::string> texts;
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string t;
        for (std::size_t i = 0; i < n; ++i)
            t += static_cast<char>('a' + (n + i) % 26);
        texts.push_back(t);
    }
    texts.push_back(std::string(254, 'y'));
    texts.push_back(std::string(300, 'z'));
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // Column c holds texts[k + c], column 1 is null on every other row.
        std::string row[RecordFieldCount];
        const char *values[RecordFieldCount];
        unsigned long lengths[RecordFieldCount];
        for (int c = 0; c < RecordFieldCount; ++c) {
            row[c] = texts[(k + static_cast<std::size_t>(c)) % texts.size()];
            values[c] = row[c].data();
            lengths[c] = static_cast<unsigned long>(row[c].size());
        }
        const bool nullColumn = k % 2 == 1;
        if (nullColumn) {
            values[1] = nullptr;
            lengths[1] = 0;
        }
        const RecordValues out = arena.values(arena.append(values, lengths, columns));
        for (int f = 0; f < RecordFieldCount; ++f) {
            const int c = columns[f];
            const bool null = nullColumn && c == 1;
            EXPECT_EQ(out[static_cast<std::size_t>(f)].null, null) << k << " " << f;
            if (!null) {
                EXPECT_EQ(out[static_cast<std::size_t>(f)].bytes, row[c]) << k << " " << f;
            }
        }
    }
}

TEST(RecordArenaTest, RefusesValuesBeyondAVarchar)
{
    RecordArena arena;
    // 70000 bytes is more than the 65535 that a two-byte length can express.
    const std::string huge(70000, 'x');
    RecordValues in{FieldValue{huge, false}, {}, {}, {}, {}};
    EXPECT_THROW(arena.append(in), EDBClient);
}

} // namespace
