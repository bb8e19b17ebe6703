// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// What start-up failures print on a terminal: escaped text, and the loader's own reason.
#include "data/TerminalText.h"
#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// Checks what the program prints on a terminal when start-up goes wrong: first the escaping
// function by itself, then whole program runs whose exit code, boxes and stderr are compared.
// Tables of cases feed the parameterized tests, and a row's name serves both as the test name and
// as what gtest prints for the row. The run tests pass the program a settings file or text and
// read everything back from one ProgramRun. The last test also needs the test database server,
// because its runs must get as far as opening the table.
struct EscapeCase {
    const char *name;
    std::string text;
    std::string printed;
};
std::ostream &operator<<(std::ostream &os, const EscapeCase &c)
{
    return os << c.name;
}

class TerminalSafe : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(TerminalSafe, EscapesWhatCouldCommandTheTerminal)
{
    EXPECT_EQ(terminalSafe(GetParam().text), GetParam().printed);
}

// A carriage return passes only as part of CR LF; alone it would let later text overwrite what was
// shown. The NUL row gives the length 4, as a plain literal would end at the NUL. Two literals are
// split before "2J" because a hex escape swallows every hex digit that follows, so the 2 would
// join it. The valid UTF-8 pair C2 9B prints as one code point, while a byte that is not valid
// UTF-8 prints as that byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalSafe,
    ::testing::Values(EscapeCase{"PlainTextUnchanged", "Unable to Load x.so.\r\n\tok",
                                 "Unable to Load x.so.\r\n\tok"},
                      EscapeCase{"Utf8Unchanged", "旅遊 é", "旅遊 é"},
                      EscapeCase{"EscapeSequence", "a\x1b]0;pwned\x07z", "a\\x1B]0;pwned\\x07z"},
                      EscapeCase{"ClearScreen", "\x1b[2J", "\\x1B[2J"},
                      EscapeCase{"LoneCarriageReturnOverwrites", "shown\rhidden",
                                 "shown\\x0Dhidden"},
                      EscapeCase{"NulAndDelete", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
                      EscapeCase{"C1Control",
                                 "a\xC2\x9B"
                                 "2Jb",
                                 "a\\u009B2Jb"},
                      EscapeCase{"RawC1Byte",
                                 "a\x9b"
                                 "2J",
                                 "a\\x9B2J"},
                      EscapeCase{"TruncatedSequence", "ab\xE6\x97", "ab\\xE6\\x97"},
                      EscapeCase{"Overlong", "\xC0\xAF", "\\xC0\\xAF"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StartupMessages, SettingsTextReachesTheTerminalEscaped)
{
    // A file name that, printed raw, would clear the screen and retitle the terminal.
    const std::string dir = TestDatabase::buildDir() + "/startup-messages";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/bad\x1b[2J\x1b]0;x\x07.ini";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program starts.
    std::ofstream(path) << "[Nonsense]\n";
    const ProgramRun out = runProgramWith(path);
    std::filesystem::remove(path);
    EXPECT_EQ(out.rc, 1);
    EXPECT_EQ(out.err.find('\x1b'), std::string::npos) << out.err;
    EXPECT_EQ(out.err.find('\x07'), std::string::npos) << out.err;
    // The two checks above would also pass on an empty stderr; this one proves that the name was
    // printed, in escaped form.
    EXPECT_NE(out.err.find("bad\\x1B[2J\\x1B]0;x\\x07.ini"), std::string::npos) << out.err;
}

struct LoadCase {
    const char *name;
    const char *line;
    // Given without its final dot; the test adds the dot and the line ends around it.
    const char *boxSays;
    const char *reason; // what stderr adds after "Reason: "
};
std::ostream &operator<<(std::ostream &os, const LoadCase &c)
{
    return os << c.name;
}

class LoaderReason : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(LoaderReason, BoxKeepsItsTextAndStderrSaysWhy)
{
    const LoadCase &c = GetParam();
    // The line of the case lands in [Connection], so each row spoils one library setting and
    // leaves the rest alone.
    const ProgramRun out = runProgramWithText(std::string("[Connection]\n") + c.line +
                                                  "\n[Params]\nHostName=127.0.0.1\n",
                                              std::string("startup_loader_") + c.name);
    EXPECT_EQ(out.rc, 1);
    ASSERT_EQ(out.boxes.size(), 1u);
    // The line breaks on both sides make this match a whole line of the box, not a part of a
    // longer one.
    EXPECT_NE(out.boxes[0].text.find(std::string("\n") + c.boxSays + ".\n"), std::string::npos)
        << out.boxes[0].text;
    EXPECT_EQ(out.boxes[0].text.find("Reason"), std::string::npos);
    const std::size_t reason = out.err.find("\r\nReason: ");
    ASSERT_NE(reason, std::string::npos) << out.err;
    // The search starts at the label, so a path already named earlier in the message cannot
    // satisfy it.
    EXPECT_NE(out.err.find(c.reason, reason), std::string::npos) << out.err;
}

// The rows fail at successive steps: no such module, a file that is no library, a module without
// the entry, no client library, and a client library without a needed function. For /etc/passwd
// only the path and colon are expected, which leaves the loader's wording after them open.
INSTANTIATE_TEST_SUITE_P(
    Libraries, LoaderReason,
    ::testing::Values(LoadCase{"MissingDriverModule", "LibraryName=/nonexistent/libdbexpmysql.so",
                               "Unable to Load /nonexistent/libdbexpmysql.so",
                               "/nonexistent/libdbexpmysql.so: cannot open shared object file"},
                      LoadCase{"DriverModuleNotALibrary", "LibraryName=/etc/passwd",
                               "Unable to Load /etc/passwd", "/etc/passwd: "},
                      LoadCase{"MissingEntry", "GetDriverFunc=noSuchEntry",
                               "Unable to Find Procedure noSuchEntry",
                               "undefined symbol: noSuchEntry"},
                      LoadCase{"MissingClientLibrary", "VendorLib=libnot-there.so.9",
                               "Unable to Load libnot-there.so.9",
                               "libnot-there.so.9: cannot open shared object file"},
                      LoadCase{"ClientLibraryLacksAFunction", "VendorLib=libz.so.1",
                               "Unable to Load libz.so.1", "libz.so.1 has no function mysql_init"}),
    [](const auto &info) { return std::string(info.param.name); });

// On a table whose engine cannot roll back nothing can be undone: said once, on the
// terminal, at start; nothing is said for a table that can.
TEST(StartupMessages, TableThatCannotRollBackIsSaidOnceAtStart)
{
    for (const char *engine : {"InnoDB", "MyISAM"}) {
        TestDatabase db("app_startup_engine");
        // The engine is changed before the program starts, since the note is expected at start.
        db.exec(std::string("alter table users engine=") + engine);
        const ProgramRun out = runProgramWithText(
            "[Params]\nHostName=127.0.0.1\nPort=" + std::to_string(TestDatabase::port()) +
                "\nDatabase=" + db.name() + "\nUser_Name=root\n",
            "app_startup_engine");
        EXPECT_EQ(out.rc, 0) << out.err;
        EXPECT_TRUE(out.shown);
        const std::string note = "Note: changes to the table users cannot be undone";
        const std::size_t at = out.err.find(note);
        // One comparison covers both passes: the note must be absent for InnoDB and present for
        // MyISAM. The std::string makes it a comparison of text, not of pointers.
        EXPECT_EQ(at != std::string::npos, std::string(engine) == "MyISAM") << engine << out.err;
        if (at != std::string::npos) {
            // Starting one past the first hit finds a second copy if there is one.
            EXPECT_EQ(out.err.find(note, at + 1), std::string::npos) << out.err;
        }
    }
}

} // namespace
