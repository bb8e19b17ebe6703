// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The program's own sentences in the user's language, from the real translations; under
// any other locale exactly the texts as written.
#include "app/MessageBoxes.h"
#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "tests/app/ProgramRun.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/TestServer.h"
#include "ui/Dialogs.h"
#include "ui/Messages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace
{

// Compares what the user reads with fixed sentences in several locales: single Problems put into
// words, error boxes after real database failures, message boxes as they appear, and a failed
// start. app() returns the process's one application object, and useQtTranslations on it switches
// the language for the whole process. A test therefore sets its locale before it makes any text,
// and LanguageTest puts English back afterwards. A Problem holds a kind and its arguments, which
// may be Problems too, and is worded only when it is shown.
TApplication &app()
{
    return *static_cast<TApplication *>(QCoreApplication::instance());
}

class LanguageTest : public ::testing::Test
{
  protected:
    // Runs after a failed assertion too, so the next test in the process does not start in this
    // one's language.
    void TearDown() override { app().useQtTranslations(QLocale(QLocale::English)); }
};

struct MessageCase {
    const char *name;
    const char *locale;
    // Kept as a Problem and not as text, so the same one can be checked in several locales.
    Problem problem;
    std::string shown; // in the error box
};

std::ostream &operator<<(std::ostream &os, const MessageCase &c)
{
    return os << c.name;
}

// LanguageTest brings the clean-up and WithParamInterface only the parameter. TestWithParam would
// add a second ::testing::Test base.
class MessageTranslation : public LanguageTest, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(MessageTranslation, ShownInTheLocalesLanguage)
{
    app().useQtTranslations(QLocale(QString::fromLatin1(GetParam().locale)));
    // The Problem was built before the application object existed, so a right result also shows
    // that the language is chosen at display time.
    EXPECT_EQ(Messages::errorBoxText(GetParam().problem), GetParam().shown);
}

const Problem Required(ErrorKind::FieldRequired, {"name"});
// What a save whose outcome the rows cannot tell says, as the dataset makes it.
const Problem InDoubt(ErrorKind::Lines,
                      {Problem(ErrorKind::InDoubtReread),
                       Problem(ErrorKind::ChangeAdded,
                               {"name", "\"ann\"", "number", Problem(ErrorKind::EmptyValue)}),
                       Problem(ErrorKind::ChangeChanged, {"name", "\"bob\"", "number", "\"7\""})});
// Lines puts its parts one below the other, parted by CR LF, and each part is translated by
// itself. The number 2002 travels with the error but does not appear in the expected text.
const Problem
    Driver(ErrorKind::Lines,
           {Problem(ErrorKind::DriverErrorLine, {Problem(ErrorKind::StatusConnectionFailed)}),
            Problem(ErrorKind::ServerErrorLine,
                    {Problem("Can't connect to server on '127.0.0.1' (115)", 2002)})},
           2002);
// Made from the server's text and not from a kind, so there is nothing to translate: even under
// zh_CN only the closing full stop is added.
const Problem Deadlock("Deadlock found when trying to get lock; try restarting transaction", 1213);
const Problem Lost(ErrorKind::LostDuringTransaction);
// The argument is a setting's value, which stays as written in both translations:
// SslMode=required.
const Problem Tls(ErrorKind::NoTlsOffered, {"required"});
// The server's refusal is the argument and the program's sentence follows it. Under zh_TW the
// English refusal ends in a Chinese full stop, because Chinese text comes next.
const Problem
    Keyring(ErrorKind::KeyringNoAnswer,
            {Problem("Access denied for user 'clerk'@'localhost' (using password: NO)", 1045)});
// File, line number and a nested Problem fill three places. The nested one is translated along
// with the sentence around it, giving 第 4 行 and then 格式應為「name=value」.
const Problem SettingsLine(ErrorKind::SettingsLineFault,
                           {"/h/c.ini", "4", Problem(ErrorKind::ExpectedNameValue)});
const Problem FirstStart(ErrorKind::SettingsFileNone, {"/h/.config/quenmarrow/connection.ini"});
// The inner Problem says which entry of the list is empty, here the second, and the outer one puts
// the setting's name in front.
const Problem HostList(ErrorKind::HostNameFault, {Problem(ErrorKind::HostListEmptyEntry, {"2"})});

std::vector<MessageCase> messageCases()
{
    // zh_HK expects the same sentence as zh_TW, and zh_SG the same as zh_CN. The last case holds
    // bytes that are not valid UTF-8; a plain round trip through QString would replace them, yet
    // they must come out unchanged.
    std::vector<MessageCase> cases = {
        {"RequiredTW", "zh_TW", Required, "欄位「name」必須填入值。"},
        {"RequiredHK", "zh_HK", Required, "欄位「name」必須填入值。"},
        {"RequiredCN", "zh_CN", Required, "字段“name”必须填写。"},
        {"RequiredSG", "zh_SG", Required, "字段“name”必须填写。"},
        {"ConflictTW", "zh_TW", Problem(ErrorKind::RecordChanged),
         "找不到這筆記錄，或已被其他使用者修改。"},
        {"LostTW", "zh_TW", Lost, "交易進行中與伺服器的連線中斷了。"},
        {"LostCN", "zh_CN", Lost, "事务进行中与服务器的连接断开了。"},
        // The full-width bracket brings its own spacing: no blank before "（空值）".
        {"InDoubtCN", "zh_CN", InDoubt,
         "保存更改时与服务器的连接断开了，之后又有人修改了相同的数据行，因此无法确定更改是否已保"
         "存。已重新读取数据表，请检查：\r\n插入 name \"ann\"，number（空值）\r\n修改 name "
         "\"bob\"，number \"7\""},
        {"InDoubtTW", "zh_TW", InDoubt,
         "儲存變更時與伺服器的連線中斷了，之後又有人修改了相同的資料列，因此無法確定變更是否已儲"
         "存。已重新讀取資料表，請檢查：\r\n新增 name \"ann\"，number（空值）\r\n修改 name "
         "\"bob\"，number \"7\""},
        // The server's own words stay as the server wrote them, inside the program's.
        {"DriverTW", "zh_TW", Driver,
         "資料庫驅動程式錯誤：[0x0015]：連線失敗\r\nSQL 伺服器錯誤：Can't connect to server on "
         "'127.0.0.1' (115)"},
        {"ServerTextAloneCN", "zh_CN", Deadlock,
         "Deadlock found when trying to get lock; try restarting transaction."},
        {"TlsTW", "zh_TW", Tls, "伺服器不提供加密連線（TLS），但 SslMode=required 要求加密。"},
        {"TlsCN", "zh_CN", Tls, "服务器不提供加密连接（TLS），但 SslMode=required 要求加密。"},
        {"SettingsLineTW", "zh_TW", SettingsLine,
         "設定檔 /h/c.ini 第 4 行：格式應為「name=value」。"},
        {"SettingsLineCN", "zh_CN", SettingsLine,
         "配置文件 /h/c.ini 第 4 行：格式应为“name=value”。"},
        {"HostListCN", "zh_CN", HostList, "HostName：列表中第 2 项为空。"},
        {"KeyringTW", "zh_TW", Keyring,
         "Access denied for user 'clerk'@'localhost' (using password: NO)。設定檔中沒有密碼，而桌"
         "面的密碼鑰匙圈沒有及時回應。"},
        {"FirstStartTW", "zh_TW", FirstStart,
         "找不到設定檔，因此使用了內建的預設值；如要變更，請建立 "
         "/h/.config/quenmarrow/connection.ini（詳見 man quenmarrow）。"},
        {"FirstStartCN", "zh_CN", FirstStart,
         "找不到配置文件，因此使用了内置的默认值；如要更改，请创建 "
         "/h/.config/quenmarrow/connection.ini（详见 man quenmarrow）。"},
        {"NotUtf8KeepsItsBytesCN", "zh_CN",
         Problem(ErrorKind::ServerErrorLine,
                 {Problem("Unknown column '\xff\xfe' in 'field list'")}),
         "SQL 服务器错误：Unknown column '\xff\xfe' in 'field list'"},
    };
    // Under any other locale every text is exactly the English one, as the box showed it.
    const std::vector<std::pair<Problem, std::string>> english = {
        {Required, "Field 'name' must have a value."},
        {InDoubt, "The connection to the server was lost while changes were being saved, and "
                  "other changes to the same rows since then hide whether they were saved. The "
                  "table has been read again; please check:\r\nadded name \"ann\", number "
                  "(empty)\r\nchanged name \"bob\", number \"7\""},
        {Driver, "dbExpress Error: [0x0015]: Connection failed\r\nSQL Server Error: Can't connect "
                 "to server on '127.0.0.1' (115)"},
        {Deadlock, "Deadlock found when trying to get lock; try restarting transaction."},
        {Tls, "The server does not offer encrypted connections (TLS), which SslMode=required "
              "requires."},
        {SettingsLine, "Settings file /h/c.ini, line 4: expected name=value."},
        {Problem(ErrorKind::MoreThanOneRecord), "Update affected more than 1 record."},
        {FirstStart, "No settings file was found, so the built-in defaults were used; to change "
                     "them, create /h/.config/quenmarrow/connection.ini (see man quenmarrow)."}};
    // Crosses four locales with the eight texts above, 32 cases in all. German and Japanese stand
    // for languages the program has no sentences in, where English must appear.
    for (const char *locale : {"C", "en_US", "de_DE", "ja_JP"})
        for (const auto &[problem, text] : english)
            cases.push_back({"Unchanged", locale, problem, text});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageTranslation, ::testing::ValuesIn(messageCases()),
                         [](const auto &info) {
                             // The index keeps the names unique, as gtest requires: the crossed
                             // cases are all called "Unchanged". After the 20 translated cases the
                             // first of them becomes Unchanged_20.
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

// Every kind of error (and every sentence) has its English text and a translation in both
// languages, with the same places filled in: a kind added without its translations, or a
// translation that lost a %n, fails here.
TEST_F(LanguageTest, EveryKindIsTranslatedKeepingItsPlaceholders)
{
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    // Collects the place marks in sorted order and keeps duplicates. A translation may move them,
    // so "%2 %1" matches "%1 %2", but one that drops or repeats a mark does not match.
    const auto placeholders = [](const QString &text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        found.sort();
        return found;
    };
    for (const char *locale : {"zh_TW", "zh_CN"}) {
        // Stops at once when a locale's translations cannot be installed; otherwise every kind
        // below would fail for that one reason.
        ASSERT_TRUE(Messages::install(QLocale(QString::fromLatin1(locale)))) << locale;
        // Begins after Lines, which only joins other Problems, and ends before Count. A new kind
        // is checked only if it is placed between the two.
        for (int k = static_cast<int>(ErrorKind::Lines) + 1; k < static_cast<int>(ErrorKind::Count);
             ++k) {
            const char *source = sourceText(static_cast<ErrorKind>(k));
            // Checked before the lookup, since an empty source text could not show whether a
            // translation exists.
            ASSERT_NE(std::string(source), "") << "kind " << k << " has no English text";
            const QString english = QString::fromUtf8(source);
            // translate returns the source text itself when it finds no entry, so equal texts
            // below mean a missing translation. A translation worded exactly like the English
            // would fail as well.
            const QString shown = QCoreApplication::translate("Messages", source);
            EXPECT_NE(shown, english) << locale << ": " << source;
            EXPECT_EQ(placeholders(shown), placeholders(english)) << locale << ": " << source;
        }
    }
}

// Under C the wording is the English text byte for byte, whatever was installed before.
TEST_F(LanguageTest, CLocaleWordsEveryKindInEnglish)
{
    app().useQtTranslations(QLocale(QStringLiteral("zh_TW")));
    app().useQtTranslations(QLocale::c());
    for (int k = 0; k < static_cast<int>(ErrorKind::Count); ++k) {
        // Five arguments fill the places up to %5. Both sides get the same Problem, and this loop
        // starts at 0, so Lines is covered too.
        const Problem p(static_cast<ErrorKind>(k), {"a", "b", "c", "d", "e"});
        EXPECT_EQ(Messages::wording(p), englishText(p)) << k;
    }
}

// Errors of real failures as the error box shows them: at start (a database that does not
// exist), at a post the server refuses (another client deleted the row), on a lost session
// (killed by another client inside a transaction) and in the TLS settings (an SslMode the
// driver refuses).
struct PathCase {
    const char *locale;
    // The expected box texts, in the order in which the test provokes the failures.
    std::string start, post, lost, tls;
};

std::ostream &operator<<(std::ostream &os, const PathCase &c)
{
    return os << c.locale;
}

class ErrorPathLanguage : public LanguageTest, public ::testing::WithParamInterface<PathCase>
{
};

// Runs the action under guarded, which turns an exception into an error box, while
// RecordingDialogs catches the box's text. Only the first error is returned. An action that fails
// to fail gives "(no box)", so the comparison reports that and does not read an empty list.
template <typename Action> std::string boxFor(Action &&action)
{
    RecordingDialogs dialogs;
    guarded(action);
    return dialogs.errors.empty() ? std::string("(no box)") : dialogs.errors.front();
}

TEST_P(ErrorPathLanguage, EachErrorInTheLocalesLanguage)
{
    const PathCase &c = GetParam();
    app().useQtTranslations(QLocale(QString::fromLatin1(c.locale)));
    // One database per locale: ctest runs the locales side by side.
    TestDatabase db(std::string("language_paths_") + c.locale);

    // Takes the working settings and changes only the database, so the missing database is what
    // makes open fail.
    EXPECT_EQ(boxFor([&] {
                  TSimpleDataSet ds;
                  ds.connection().settings() = db.settings();
                  ds.connection().settings().params.set("Database", "language_paths_missing");
                  ds.open();
              }),
              c.start);

    // The next step needs a row to read, edit and then lose.
    db.insertUser(row({"ann", "pw", "1", "1", "0"}));
    EXPECT_EQ(boxFor([&] {
                  TSimpleDataSet ds;
                  ds.connection().settings() = db.settings();
                  // Sends the posted change to the server at once. applyUpdates returns the number
                  // of errors, and throwing the last one carries it out of post() and into the
                  // box.
                  ds.afterPost = [](TSimpleDataSet &d) {
                      if (d.applyUpdates(0) > 0)
                          throw EDatabaseError(d.lastApplyError());
                  };
                  ds.open();
                  // Comes after open, so the dataset still holds the row while the server no
                  // longer does. The update then finds nothing to change, which gives the "changed
                  // by another user" text.
                  db.exec("delete from users");
                  ds.edit();
                  ds.findField("number")->setText("2");
                  ds.post();
              }),
              c.post);

    EXPECT_EQ(boxFor([&] {
                  TSQLConnection connection;
                  connection.settings() = db.settings();
                  // The loss has to fall inside a transaction, because the expected sentence
                  // speaks of one.
                  connection.beginTransaction();
                  // The session is ended from the database helper's side, by its server number;
                  // the connection under test learns of it only at its next statement.
                  db.exec("kill connection " + std::to_string(connection.sessionId()));
                  try {
                      connection.execute("select 1");
                  } catch (const EDatabaseError &) {
                      // the session went; what the user is told comes with the next call
                  }
                  // This second call is outside the try block, so its error is the one that
                  // reaches the box and is compared.
                  connection.execute("select 1");
              }),
              c.lost);

    EXPECT_EQ(boxFor([&] {
                  TSQLConnection connection;
                  connection.settings() = db.settings();
                  // Not one of the five accepted modes. The expected text repeats the bad value
                  // and lists the accepted ones, which stay untranslated.
                  connection.settings().params.set("SslMode", "sometimes");
                  connection.open();
              }),
              c.tls);
}

// Only the program's words change with the locale: the server's "Unknown database" message stays
// in English inside the Chinese text.
INSTANTIATE_TEST_SUITE_P(
    Locales, ErrorPathLanguage,
    ::testing::Values(
        PathCase{"C",
                 "dbExpress Error: [0x0015]: Connection failed\r\nSQL Server Error: Unknown "
                 "database 'language_paths_missing'",
                 "Record not found or changed by another user.",
                 "The connection to the server was lost during the transaction.",
                 "dbExpress Error: [0x0007]: Invalid parameter\r\nSQL Server Error: Invalid "
                 "SslMode: sometimes (use disabled, preferred, required, verify_ca or "
                 "verify_identity)"},
        PathCase{"zh_TW",
                 "資料庫驅動程式錯誤：[0x0015]：連線失敗\r\nSQL 伺服器錯誤：Unknown database "
                 "'language_paths_missing'",
                 "找不到這筆記錄，或已被其他使用者修改。", "交易進行中與伺服器的連線中斷了。",
                 "資料庫驅動程式錯誤：[0x0007]：無效的參數\r\nSQL 伺服器錯誤：無效的 "
                 "SslMode：sometimes（請使用 disabled、preferred、required、verify_ca 或 "
                 "verify_identity）"},
        PathCase{"zh_CN",
                 "数据库驱动程序错误：[0x0015]：连接失败\r\nSQL 服务器错误：Unknown database "
                 "'language_paths_missing'",
                 "找不到该记录，或已被其他用户修改。", "事务进行中与服务器的连接断开了。",
                 "数据库驱动程序错误：[0x0007]：无效的参数\r\nSQL 服务器错误：无效的 "
                 "SslMode：sometimes（请使用 disabled、preferred、required、verify_ca 或 "
                 "verify_identity）"}),
    [](const auto &info) { return std::string(info.param.locale); });

// What one box shows: caption, text and the words on its buttons.
struct SeenBox {
    QString caption, text;
    QStringList buttons;
};

// Shows a box through the program's own boxes and closes it with its escape button.
template <typename Show> SeenBox seeBox(Show &&show)
{
    SeenBox seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The timer can fire before the box is on the screen; the handler then does nothing and
        // tries again 10 ms later.
        if (!box || !box->isVisible())
            return;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        // The order of buttons depends on the platform's style, so they are sorted and only the
        // words are compared.
        seen.buttons.sort();
        // Closes the box as the Escape key would: Cancel for the confirmation, No for the
        // question, and the only button where there is just one.
        box->escapeButton()->click();
    });
    timer.start(10);
    show();
    return seen;
}

// The words expected for one locale. Captions and the question come from the program, the button
// texts from Qt, so a mix of languages shows up as a mismatch in one of them.
struct BoxCase {
    const char *locale;
    const char *confirmCaption, *deleteText, *ok, *cancel, *yes, *no, *errorCaption;
};

std::ostream &operator<<(std::ostream &os, const BoxCase &c)
{
    return os << c.locale;
}

class BoxLanguage : public LanguageTest, public ::testing::WithParamInterface<BoxCase>
{
};

// Each box is in one language: its sentence, its caption and Qt's buttons.
TEST_P(BoxLanguage, EveryBoxSpeaksOneLanguage)
{
    const BoxCase &c = GetParam();
    app().useQtTranslations(QLocale(QString::fromLatin1(c.locale)));
    MessageBoxes boxes;
    const SeenBox del =
        seeBox([&] { boxes.confirm(Messages::wording(ErrorKind::DeleteRecordQuestion)); });
    EXPECT_EQ(del.caption, QString::fromUtf8(c.confirmCaption));
    EXPECT_EQ(del.text, QString::fromUtf8(c.deleteText));
    // The expected words need the same sorting as seeBox applies, or the lists could differ in
    // order alone.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    EXPECT_EQ(del.buttons, sorted({QString::fromUtf8(c.ok), QString::fromUtf8(c.cancel)}));

    const SeenBox question = seeBox([&] {
        // The argument fills the question's place; this step compares only the Yes and No buttons.
        boxes.askYesNo(Messages::wording(Problem(ErrorKind::CloseDiscardQuestion, {"1"})));
    });
    EXPECT_EQ(question.buttons, sorted({QString::fromUtf8(c.no), QString::fromUtf8(c.yes)}));

    // The text passed in is ready-made and not translated, so only the caption is checked.
    const SeenBox failure = seeBox(
        [&] { showStartupFailureBox("Exception EAbort in module quenmarrow at 00000000."); });
    EXPECT_EQ(failure.caption, QString::fromUtf8(c.errorCaption));
}

INSTANTIATE_TEST_SUITE_P(Locales, BoxLanguage,
                         ::testing::Values(BoxCase{"en_US", "Confirm", "Delete record?", "OK",
                                                   "Cancel", "&Yes", "&No", "Application Error"},
                                           BoxCase{"C", "Confirm", "Delete record?", "OK", "Cancel",
                                                   "&Yes", "&No", "Application Error"},
                                           BoxCase{"zh_TW", "確認", "要刪除這筆記錄嗎？", "確定",
                                                   "取消", "是(&Y)", "否(&N)", "應用程式錯誤"},
                                           BoxCase{"zh_HK", "確認", "要刪除這筆記錄嗎？", "確定",
                                                   "取消", "是(&Y)", "否(&N)", "應用程式錯誤"},
                                           BoxCase{"zh_CN", "确认", "要删除这条记录吗？", "确定",
                                                   "取消", "是(&Y)", "否(&N)", "应用程序错误"},
                                           BoxCase{"zh_SG", "确认", "要删除这条记录吗？", "确定",
                                                   "取消", "是(&Y)", "否(&N)", "应用程序错误"}),
                         [](const auto &info) { return std::string(info.param.locale); });

// The real start-up failure, on the terminal and in its box, in the user's language; in
// English the texts as written.
TEST_F(LanguageTest, StartupFailureOnTerminalAndInBox)
{
    const std::string settings =
        "[Params]\nHostName=127.0.0.1\nPort=" + std::to_string(TestDatabase::port()) +
        "\nDatabase=language_test_missing\nnonsense\n";
    app().useQtTranslations(QLocale(QStringLiteral("zh_TW")));
    const ProgramRun zh = runProgramWithText(settings, "language_startup");
    EXPECT_EQ(zh.rc, 1);
    // An assertion that stops the test, because the lines below read the first box.
    ASSERT_EQ(zh.boxes.size(), 1u);
    EXPECT_EQ(zh.boxes[0].caption, "應用程式錯誤");
    // The box parts the two sentences with a line feed, while the terminal check below expects CR
    // LF. The search text ends before the file's path, which differs between runs.
    EXPECT_NE(zh.boxes[0].text.find("第 5 行：格式應為「name=value」。\n已讀取設定檔 "),
              std::string::npos)
        << zh.boxes[0].text;
    EXPECT_NE(zh.err.find("發生例外狀況"), std::string::npos) << zh.err;
    EXPECT_NE(zh.err.find("第 5 行：格式應為「name=value」。\r\n已讀取設定檔 "), std::string::npos)
        << zh.err;

    app().useQtTranslations(QLocale(QStringLiteral("en_US")));
    const ProgramRun en = runProgramWithText(settings, "language_startup");
    ASSERT_EQ(en.boxes.size(), 1u);
    EXPECT_EQ(en.boxes[0].caption, "Application Error");
    EXPECT_NE(en.err.find("\r\nSettings file "), std::string::npos) << en.err;
    EXPECT_NE(en.err.find(", line 5: expected name=value.\r\n"), std::string::npos) << en.err;
}

} // namespace
