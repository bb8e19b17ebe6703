// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The exact-row match on tables in other character sets: the values the program holds
// arrive as UTF-8, the table keeps them in its own character set, and a row is changed
// only when it holds exactly those values there.
#include "tests/common/FaultRelay.h"
#include "tests/common/TestServer.h"

#include "data/SimpleDataSet.h"
#include "session/Exceptions.h"

#include <gtest/gtest.h>

namespace
{

using Rows = std::vector<ServerRow>;

/// A users table in `charset` (its collation the character set's default), made afresh.
void remakeUsers(const TestDatabase &db, const std::string &charset,
                 const std::string &engine = "InnoDB")
{
    db.exec("drop table users");
    db.exec("create table users (name varchar(12), password varchar(30), number varchar(30), "
            "languages int, control int) engine=" +
            engine + " default charset=" + charset);
}

struct Client {
    explicit Client(const TestDatabase &db, int port = 0)
    {
        ConnectionSettings s = db.settings();
        if (port) {
            s.params.set("Port", std::to_string(port));
            s.params.set("SslMode", "disabled"); // the relay reads the packets
        }
        ds.connection().settings() = s;
        ds.afterPost = [this](TSimpleDataSet &d) { failed += d.applyUpdates(0); };
        ds.open();
    }
    TSimpleDataSet ds;
    int failed = 0;
};

struct CharsetCase {
    const char *charset;
    const char *value; // not ASCII, in the character set
    const char *twin;  // equal to value under the default collation, other bytes
};

std::ostream &operator<<(std::ostream &os, const CharsetCase &c)
{
    return os << c.charset;
}

class ExactMatchTest : public ::testing::TestWithParam<CharsetCase>
{
  protected:
    ServerRow held() const { return {GetParam().value, GetParam().value, "n1", "1", "0"}; }
    ServerRow twin() const { return {GetParam().twin, GetParam().value, "n1", "1", "0"}; }
    std::string dbName(const char *what) const
    {
        return std::string("data_exact_") + what + "_" + GetParam().charset;
    }
};

TEST_P(ExactMatchTest, EditAndDeleteFindTheirRow)
{
    TestDatabase db(dbName("edit"));
    remakeUsers(db, GetParam().charset);
    const ServerRow other = row({"zz", "pw", "n1", "1", "0"});
    db.insertUser(held());
    db.insertUser(other);
    Client client(db);
    ASSERT_EQ(client.ds.findField("name")->text(), GetParam().value);
    client.ds.edit();
    client.ds.findField("number")->setText("n2");
    client.ds.post();
    EXPECT_EQ(client.failed, 0) << englishText(client.ds.lastApplyError());
    ServerRow edited = held();
    edited[2] = "n2";
    EXPECT_EQ(db.users(), (Rows{edited, other}));
    client.ds.deleteRecord();
    EXPECT_EQ(client.ds.applyUpdates(0), 0) << englishText(client.ds.lastApplyError());
    EXPECT_EQ(db.users(), Rows{other});
    EXPECT_EQ(client.ds.changeCount(), 0u);
}

// The row the client read is gone; the one left is equal to it only under the collation.
TEST_P(ExactMatchTest, NearTwinIsNeverChanged)
{
    TestDatabase db(dbName("twin"));
    remakeUsers(db, GetParam().charset);
    db.insertUser(held());
    db.insertUser(twin());
    Client client(db);
    ASSERT_EQ(client.ds.findField("name")->text(), GetParam().value);
    db.exec(std::string("delete from users where cast(name as binary) = cast(convert('") +
            GetParam().value + "' using " + GetParam().charset + ") as binary)");
    ASSERT_EQ(db.users(), Rows{twin()});
    client.ds.edit();
    client.ds.findField("languages")->setText("0");
    client.ds.post();
    EXPECT_EQ(client.failed, 1);
    EXPECT_EQ(englishText(client.ds.lastApplyError()),
              "Record not found or changed by another user");
    client.ds.deleteRecord();
    EXPECT_EQ(client.ds.applyUpdates(0), 1);
    EXPECT_EQ(englishText(client.ds.lastApplyError()),
              "Record not found or changed by another user");
    EXPECT_EQ(db.users(), Rows{twin()});
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, ExactMatchTest,
    ::testing::Values(CharsetCase{"latin1", "Müller", "MÜLLER"},
                      CharsetCase{"gbk", "张三", "张三 "}, CharsetCase{"big5", "張三", "張三 "},
                      CharsetCase{"utf8mb3", "Ωmega中", "ωMEGA中"},
                      CharsetCase{"utf8mb4", "😀bob", "😀BOB"},
                      // Not a superset of ASCII: each character is two bytes or more.
                      CharsetCase{"utf16", "Zoë", "zoë "}),
    [](const auto &info) { return std::string(info.param.charset); });

// A COMMIT whose reply was lost is settled by counting rows with the same match: on a
// latin1 table the settle finds the row it wrote and calls it committed.
TEST(ExactMatchSettleTest, LostCommitOnALatin1TableIsFoundCommitted)
{
    TestDatabase db("data_exact_settle_latin1");
    remakeUsers(db, "latin1");
    const ServerRow held = row({"Grüße", "pw", "n1", "1", "0"});
    db.insertUser(held);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay.port());
    relay.cutAt("COMMIT", FaultRelay::Cut::After);
    relay.refuse(true); // the settle cannot run at once
    client.ds.edit();
    client.ds.findField("number")->setText("n2");
    EXPECT_THROW(client.ds.post(), EDatabaseError);
    ASSERT_EQ(relay.cuts(), 1);
    relay.refuse(false);
    EXPECT_EQ(client.ds.applyUpdates(0), 0) << englishText(client.ds.lastApplyError());
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), Rows{row({"Grüße", "pw", "n2", "1", "0"})});
}

// Every character set the server offers for a text column: an edit and a delete find the
// row by a value beyond ASCII that the character set can hold, on a table that rolls back
// and on one that does not.
class ExactMatchEveryCharsetTest : public ::testing::TestWithParam<const char *>
{
};

TEST_P(ExactMatchEveryCharsetTest, EditAndDeleteFindTheirRow)
{
    TestDatabase db(std::string("data_exact_every_charset_") + GetParam());
    const std::vector<std::string> candidates{"é", "ü", "Ж", "中", "張", "あ", "€", "ą", "ğ",
                                              "ש", "α", "ก", "한", "ا",  "Ω",  "ñ", "ø", "Ł"};
    int tried = 0;
    for (const ServerRow &r : db.rows("select character_set_name from "
                                      "information_schema.character_sets order by 1")) {
        const std::string charset = *r[0];
        if (charset == "binary") // no text columns: byte strings
            continue;
        // The first candidate the character set holds, as the server converts it.
        std::string value;
        for (const std::string &c : candidates) {
            const auto back =
                db.rows("select convert(convert(_utf8mb4'" + c + "' using " + charset +
                        ") using utf8mb4) = _utf8mb4'" + c + "' collate utf8mb4_bin");
            if (!back.empty() && back[0][0] == std::optional<std::string>("1")) {
                value = "x" + c;
                break;
            }
        }
        if (value.empty())
            continue; // ASCII only (ascii, swe7 and the like)
        SCOPED_TRACE(charset + " " + value);
        ++tried;
        remakeUsers(db, charset, GetParam());
        const ServerRow held{value, value, "n1", "1", "0"};
        db.insertUser(held);
        Client client(db);
        ASSERT_EQ(client.ds.findField("name")->text(), value);
        client.ds.edit();
        client.ds.findField("number")->setText("n2");
        client.ds.post();
        EXPECT_EQ(client.failed, 0) << englishText(client.ds.lastApplyError());
        EXPECT_EQ(db.users(), (Rows{{value, value, "n2", "1", "0"}}));
        client.ds.deleteRecord();
        EXPECT_EQ(client.ds.applyUpdates(0), 0) << englishText(client.ds.lastApplyError());
        EXPECT_TRUE(db.users().empty());
    }
    EXPECT_GT(tried, 20);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExactMatchEveryCharsetTest, ::testing::Values("InnoDB", "MyISAM"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
