// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/ui/FormFixture.h"

#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "ui/controls/TDBCheckBox.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"
#include "ui/controls/TDBRadioGroup.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cctype>

namespace
{

// The model tester reports through qWarning; any of its complaints fails the test.
std::vector<std::string> g_modelFailures;
// Filled in by openForm and put back by TearDown; null means there is no handler to restore.
QtMessageHandler g_previousHandler = nullptr;

// Picks out the tester's complaints by their text, so unrelated warnings do not fail a test. The
// message is still passed on and stays in the test log.
void recordModelFailures(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("FAIL!")))
        g_modelFailures.push_back(message.toStdString());
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// One database per test: tests run in parallel processes.
std::string databaseName()
{
    // Set only while a test is running, so openForm has to be called from within a test.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("ui_") + info->test_suite_name() + "_" + info->name();
    // Parameterised tests have slashes in their names. The cast keeps isalnum defined for chars
    // that would be negative.
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    // 52 characters, an underscore and at most 7 digits make 60. The hash is taken from the full
    // name before it is cut: the SecondSelected and NoneSelected cases of TabOrderTest share their
    // first 52 characters, and only the hash tells their databases apart.
    if (name.size() > 60)
        name = name.substr(0, 52) + "_" + std::to_string(std::hash<std::string>{}(name) % 10000000);
    return name;
}

} // namespace

ServerRow user(const char *name, const char *password, const char *number,
               std::optional<std::string> languages, std::optional<std::string> control)
{
    return {std::string(name), std::string(password), std::string(number), std::move(languages),
            std::move(control)};
}

// The rows go in before the window is built, so it opens on them. The ASSERT at the end leaves
// only this method; the calling test runs on.
void FormTest::openForm(const std::vector<ServerRow> &rows)
{
    m_db = std::make_unique<TestDatabase>(databaseName());
    for (const ServerRow &row : rows)
        m_db->insertUser(row);
    g_modelFailures.clear();
    // Installed before the tester exists, because the tester already checks the model while it is
    // being constructed.
    g_previousHandler = qInstallMessageHandler(recordModelFailures);
    m_form = std::make_unique<TForm1>(m_db->settings());
    m_tester = std::make_unique<QAbstractItemModelTester>(
        grid()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    m_form->show();
    QApplication::setActiveWindow(m_form.get());
    // Keys are sent to the application's focus widget, which is there only once the window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
}

// Takes things down in reverse: the tester watches the grid's model, so it goes before the form,
// and the database goes last, when the window no longer uses it.
void FormTest::TearDown()
{
    m_tester.reset();
    m_form.reset();
    if (g_previousHandler || !g_modelFailures.empty()) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
    // The streamed part is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(g_modelFailures.empty()) << g_modelFailures.front();
    m_db.reset();
}

TDBGrid *FormTest::grid()
{
    return m_form->findChild<TDBGrid *>("DBGrid1");
}
TDBEdit *FormTest::edit(const char *name)
{
    return m_form->findChild<TDBEdit *>(name);
}
TDBRadioGroup *FormTest::languages()
{
    return m_form->findChild<TDBRadioGroup *>("DBRadioGroup1");
}
TDBCheckBox *FormTest::checkBox()
{
    return m_form->findChild<TDBCheckBox *>("DBCheckBox1");
}
TDBNavigator *FormTest::navigator()
{
    return m_form->findChild<TDBNavigator *>("DBNavigator1");
}

QRadioButton *FormTest::languageButton(int index)
{
    return languages()->buttons().at(static_cast<std::size_t>(index));
}

void FormTest::press(TDBNavigator::Button button)
{
    QTest::mouseClick(navigator()->button(button), Qt::LeftButton);
}

QWidget *FormTest::focused() const
{
    return QApplication::focusWidget();
}

QString FormTest::focusName() const
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return QStringLiteral("<none>");
    // Reported by caption, so a test can tell which button of the group has the focus.
    if (auto *radio = qobject_cast<QRadioButton *>(w))
        return radio->text();
    // The grid's cell editor counts as the grid.
    while (w && w->objectName().isEmpty())
        w = w->parentWidget();
    return w ? w->objectName() : QStringLiteral("<unnamed>");
}

void FormTest::typeText(const QString &text)
{
    // The focus is looked up again for each character, because a key can move it: in the grid the
    // first character opens the cell editor, and the rest must go there.
    for (QChar c : text) {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        if (c.unicode() < 0x80)
            QTest::keyClick(target, c.toLatin1());
        else // a character no key code names, as an input method or layout types it
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void FormTest::key(Qt::Key k, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, k, modifiers);
}

void FormTest::clickOn(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(widget->width() / 2, widget->height() / 2));
}

std::string FormTest::fieldText(const char *fieldName)
{
    // An unknown field name also gives "<null>", so a misspelt name looks like a null value.
    TField *f = dataSet().findField(fieldName);
    if (!f || f->isNull())
        return "<null>";
    return f->asString();
}
