// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The window says what protects the session, to the eye and to a screen reader.
#include "tests/ui/FormFixture.h"

#include "ui/ProtectionIndicator.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <cstdlib>

namespace
{

// An unset and an empty variable both lead to the build directory's testdb, since a set but empty
// value would otherwise give the path "/tls/ca.pem".
std::string authorityFile()
{
    const char *dir = std::getenv("QUENMARROW_TEST_DB");
    return (dir && *dir ? std::string(dir) : TestDatabase::buildDir() + "/testdb") + "/tls/ca.pem";
}

class ProtectionIndicatorTest : public FormTest
{
};

// The ASSERT macros return from the function they stand in, so this helper has to be void, and
// after a failed one the calling test still goes on to its next step.
void expectSays(QWidget *indicator, const QString &text)
{
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->toolTip(), text);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(indicator);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Description), text);
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
}

TEST_F(ProtectionIndicatorTest, SaysEachKindOfSession)
{
    openForm({user("ann", "pw", "1")});
    // The test server offers TLS; preferred takes it without checking the certificate.
    expectSays(form().findChild<QWidget *>("ProtectionIndicator"),
               QStringLiteral("Encrypted, server not verified"));

    struct Case {
        const char *mode;
        QString says;
    } cases[] = {{"verify_identity", QStringLiteral("Encrypted, server verified as %1")},
                 {"disabled", QStringLiteral("Not encrypted")}};
    // Each case opens a second form on its own copy of the settings, closed again at the end of
    // the pass, while the fixture's form stays open.
    for (const Case &c : cases) {
        ConnectionSettings s = db().settings();
        s.params.set("SslMode", c.mode);
        s.params.set("SslCa", authorityFile());
        TForm1 other(s);
        other.show();
        const QString host = QString::fromStdString(s.params.value("HostName").value_or(""));
        // The host fills %1 in the verify_identity text; "Not encrypted" has no %1, so arg()
        // returns it unchanged.
        expectSays(other.findChild<QWidget *>("ProtectionIndicator"), c.says.arg(host));
    }
}

} // namespace
