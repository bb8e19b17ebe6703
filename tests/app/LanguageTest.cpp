// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The program's own sentences in the user's language, from the real translations; under
// any other locale exactly the texts as written.
#include "app/MessageBoxes.h"
#include "tests/app/ProgramRun.h"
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

TApplication &app()
{
    return *static_cast<TApplication *>(QCoreApplication::instance());
}

class LanguageTest : public ::testing::Test
{
  protected:
    void TearDown() override { app().useQtTranslations(QLocale(QLocale::English)); }
};

struct MessageCase {
    const char *name;
    const char *locale;
    std::string english;
    std::string shown;
};

std::ostream &operator<<(std::ostream &os, const MessageCase &c)
{
    return os << c.name;
}

class MessageTranslation : public LanguageTest, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(MessageTranslation, ShownInTheLocalesLanguage)
{
    app().useQtTranslations(QLocale(QString::fromLatin1(GetParam().locale)));
    EXPECT_EQ(Messages::translate(GetParam().english), GetParam().shown);
}

const std::string InDoubt =
    "The connection to the server was lost while changes were being saved, and other changes "
    "to the same rows since then hide whether they were saved. The table has been read again; "
    "please check:\r\nadded name \"ann\", number (empty)\r\nchanged name \"bob\", number \"7\".";
const std::string Driver = "dbExpress Error: [0x0015]: Connection failed\r\nSQL Server Error: "
                           "Can't connect to server on '127.0.0.1' (115).";
const std::string Startup = "Exception EDatabaseError in module quenmarrow at 0001A2B4.\r\n"
                            "Field 'name' must have a value.\r\n";
const std::string Deadlock = "Deadlock found when trying to get lock; try restarting transaction.";

std::vector<MessageCase> messageCases()
{
    std::vector<MessageCase> cases = {
        {"DeleteTW", "zh_TW", "Delete record?", "要刪除這筆資料嗎？"},
        {"DeleteHK", "zh_HK", "Delete record?", "要刪除這筆資料嗎？"},
        {"DeleteCN", "zh_CN", "Delete record?", "要删除这条记录吗？"},
        {"DeleteSG", "zh_SG", "Delete record?", "要删除这条记录吗？"},
        {"RequiredTW", "zh_TW", "Field 'name' must have a value.", "欄位「name」必須填入值。"},
        {"RequiredCN", "zh_CN", "Field 'name' must have a value.", "字段“name”必须填写。"},
        {"ConflictTW", "zh_TW", "Record not found or changed by another user.",
         "找不到這筆資料，或已被其他使用者修改。"},
        {"RefreshCN", "zh_CN",
         "2 change(s) could not be written to the server. Discard them and read the table "
         "again?",
         "有 2 项更改无法写入服务器。要放弃这些更改，重新读取数据表吗？"},
        {"CloseTW", "zh_TW",
         "1 change(s) could not be written to the server. Close and discard them?",
         "有 1 項變更無法寫入伺服器。要關閉並捨棄這些變更嗎？"},
        {"LostTW", "zh_TW", "The connection to the server was lost during the transaction.",
         "交易進行中與伺服器的連線中斷了。"},
        {"InDoubtCN", "zh_CN", InDoubt,
         "保存更改时与服务器的连接断开了，之后又有人修改了相同的数据行，因此无法确定更改是否已保"
         "存。已重新读取数据表，请检查：\r\n添加 name \"ann\"，number （空）\r\n修改 name "
         "\"bob\"，number \"7\"。"},
        // The server's own words stay as the server wrote them, inside the program's.
        {"DriverTW", "zh_TW", Driver,
         "資料庫驅動程式錯誤：[0x0015]：連線失敗\r\nSQL 伺服器錯誤：Can't connect to server on "
         "'127.0.0.1' (115)。"},
        {"ServerTextAloneCN", "zh_CN", Deadlock, Deadlock},
        {"TlsCN", "zh_CN",
         "The server does not offer encrypted connections (TLS), which SslMode=required "
         "requires",
         "服务器不提供加密连接（TLS），但 SslMode=required 要求加密"},
        {"SettingsLineTW", "zh_TW", "Settings file /h/c.ini, line 4: expected name=value.",
         "設定檔 /h/c.ini 第 4 行：格式應為 名稱=值。"},
        {"StartupTW", "zh_TW", Startup,
         "模組 quenmarrow 的位址 0001A2B4 發生例外狀況 EDatabaseError。\r\n欄位「name」必須填入"
         "值。\r\n"},
        {"KeyringTW", "zh_TW",
         "Access denied for user 'clerk'@'localhost' (using password: NO). The settings file has "
         "no password, and the desktop's keyring did not answer in time.",
         "Access denied for user 'clerk'@'localhost' (using password: NO)。設定檔中沒有密碼，而桌"
         "面的密碼鑰匙圈沒有及時回應。"},
        {"NotUtf8KeepsItsBytesCN", "zh_CN", "Unknown column '\xff\xfe' in 'field list'",
         "Unknown column '\xff\xfe' in 'field list'"},
    };
    // Under any other locale every text is exactly as written.
    for (const char *locale : {"C", "en_US", "de_DE", "ja_JP"})
        for (const std::string &text :
             {std::string("Delete record?"), std::string("Field 'name' must have a value."),
              InDoubt, Driver, Startup, Deadlock})
            cases.push_back({"Unchanged", locale, text, text});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageTranslation, ::testing::ValuesIn(messageCases()),
                         [](const auto &info) {
                             return std::string(info.param.name) + "_" +
                                    std::to_string(info.index);
                         });

// Every sentence the program knows has a translation in both languages, with the same
// places filled in.
TEST_F(LanguageTest, EverySentenceIsTranslatedKeepingItsPlaceholders)
{
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    const auto placeholders = [](const QString &text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        found.sort();
        return found;
    };
    for (const char *locale : {"zh_TW", "zh_CN"}) {
        ASSERT_TRUE(Messages::install(QLocale(QString::fromLatin1(locale)))) << locale;
        for (const QString &english : Messages::sentences()) {
            const QString shown =
                QCoreApplication::translate("Messages", english.toUtf8().constData());
            EXPECT_NE(shown, english) << locale << ": " << english.toStdString();
            EXPECT_EQ(placeholders(shown), placeholders(english))
                << locale << ": " << english.toStdString();
        }
    }
}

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
        if (!box || !box->isVisible())
            return;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        seen.buttons.sort();
        box->escapeButton()->click();
    });
    timer.start(10);
    show();
    return seen;
}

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
    const SeenBox del = seeBox([&] { boxes.confirm("Delete record?"); });
    EXPECT_EQ(del.caption, QString::fromUtf8(c.confirmCaption));
    EXPECT_EQ(del.text, QString::fromUtf8(c.deleteText));
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    EXPECT_EQ(del.buttons, sorted({QString::fromUtf8(c.ok), QString::fromUtf8(c.cancel)}));

    const SeenBox question = seeBox([&] {
        boxes.askYesNo("1 change(s) could not be written to the server. Close and discard them?");
    });
    EXPECT_EQ(question.buttons, sorted({QString::fromUtf8(c.no), QString::fromUtf8(c.yes)}));

    const SeenBox failure =
        seeBox([&] { showStartupFailureBox("Exception EAbort in module quenmarrow at 00000000."); });
    EXPECT_EQ(failure.caption, QString::fromUtf8(c.errorCaption));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, BoxLanguage,
    ::testing::Values(BoxCase{"en_US", "Confirm", "Delete record?", "OK", "Cancel", "&Yes", "&No",
                              "Application Error"},
                      BoxCase{"C", "Confirm", "Delete record?", "OK", "Cancel", "&Yes", "&No",
                              "Application Error"},
                      BoxCase{"zh_TW", "確認", "要刪除這筆資料嗎？", "確定", "取消", "是(&Y)",
                              "否(&N)", "應用程式錯誤"},
                      BoxCase{"zh_HK", "確認", "要刪除這筆資料嗎？", "確定", "取消", "是(&Y)",
                              "否(&N)", "應用程式錯誤"},
                      BoxCase{"zh_CN", "确认", "要删除这条记录吗？", "确定", "取消", "是(&Y)",
                              "否(&N)", "应用程序错误"},
                      BoxCase{"zh_SG", "确认", "要删除这条记录吗？", "确定", "取消", "是(&Y)",
                              "否(&N)", "应用程序错误"}),
    [](const auto &info) { return std::string(info.param.locale); });

// The real start-up failure, on the terminal and in its box, in the user's language; in
// English exactly as before.
TEST_F(LanguageTest, StartupFailureOnTerminalAndInBox)
{
    const std::string settings = "[Params]\nHostName=127.0.0.1\nPort=" +
                                 std::to_string(TestDatabase::port()) +
                                 "\nDatabase=language_test_missing\nnonsense\n";
    app().useQtTranslations(QLocale(QStringLiteral("zh_TW")));
    const ProgramRun zh = runProgramWithText(settings, "language_startup");
    EXPECT_EQ(zh.rc, 1);
    ASSERT_EQ(zh.boxes.size(), 1u);
    EXPECT_EQ(zh.boxes[0].caption, "應用程式錯誤");
    EXPECT_NE(zh.boxes[0].text.find("第 5 行：格式應為 名稱=值。"), std::string::npos)
        << zh.boxes[0].text;
    EXPECT_NE(zh.err.find("發生例外狀況"), std::string::npos) << zh.err;
    EXPECT_NE(zh.err.find("第 5 行：格式應為 名稱=值。\r\n"), std::string::npos) << zh.err;

    app().useQtTranslations(QLocale(QStringLiteral("en_US")));
    const ProgramRun en = runProgramWithText(settings, "language_startup");
    ASSERT_EQ(en.boxes.size(), 1u);
    EXPECT_EQ(en.boxes[0].caption, "Application Error");
    EXPECT_NE(en.err.find("\r\nSettings file "), std::string::npos) << en.err;
    EXPECT_NE(en.err.find(", line 5: expected name=value.\r\n"), std::string::npos) << en.err;
}

} // namespace
