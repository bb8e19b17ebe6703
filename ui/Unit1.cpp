// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/Unit1.h"

#include "data/DataSource.h"
#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "session/Exceptions.h"
#include "ui/Dialogs.h"
#include "ui/FindBox.h"
#include "ui/Messages.h"
#include "ui/ProgressWindow.h"
#include "ui/ProtectionIndicator.h"
#include "ui/controls/Accessible.h"
#include "ui/controls/TDBCheckBox.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"
#include "ui/controls/TDBNavigator.h"
#include "ui/controls/TDBRadioGroup.h"
#include "ui/controls/TabOrder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSessionManager>
#include <QVBoxLayout>
#include <QWindow>

namespace
{

const QString kImeName = QStringLiteral("中文 (繁體) - 新注音");

QFont windowFont()
{
    // The font the layout was made for; where it is missing, a sans-serif face of the
    // same pixel height keeps the text inside the stored geometry.
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))) {
        font.setFamily(QStringLiteral("MS Sans Serif"));
    } else {
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(11);
    return font;
}

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel *makeLabel(QWidget *parent, const char *name, const char *caption, QRect geometry)
{
    auto *label = named(new QLabel(QString::fromUtf8(caption), parent), name);
    // No accelerator in the caption: the buddy names the editor but never moves the focus.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

TDBEdit *makeEdit(QWidget *parent, const char *name, const char *field, QRect geometry)
{
    auto *edit = named(new TDBEdit(parent), name);
    edit->setDataField(QString::fromLatin1(field));
    edit->setProperty("ImeName", kImeName);
    edit->setGeometry(geometry);
    edit->setAccessibleName(QString::fromLatin1(field));
    return edit;
}

/// Marks the window's controls busy for a screen reader while the dataset waits.
class BusyLink : public TDataLink
{
  public:
    explicit BusyLink(QWidget *content) : m_content(content) {}
    void busyChanged() override
    {
        if (m_content && dataSet())
            Accessible::setBusy(m_content, dataSet()->isBusy());
    }

  private:
    QPointer<QWidget> m_content;
};

} // namespace

namespace
{
/// What showing a window costs, done beforehand: styles, layout, the native window and a
/// first drawing off screen (fonts and glyphs), so that it maps and paints at once later.
void prepareToShow(QWidget &window)
{
    window.ensurePolished();
    for (QWidget *w : window.findChildren<QWidget *>())
        w->ensurePolished();
    if (QLayout *l = window.layout())
        l->activate();
    window.winId();
    QPixmap warm(window.size());
    window.render(&warm);
}

std::unique_ptr<TSimpleDataSet> usersDataSet(const ConnectionSettings &settings)
{
    auto dataSet = std::make_unique<TSimpleDataSet>("SimpleDataSet1");
    dataSet->connection().settings() = settings;
    return dataSet;
}
} // namespace

TForm1::TForm1(const ConnectionSettings &settings, QWidget *parent)
    : TForm1(usersDataSet(settings), parent)
{
}

std::unique_ptr<TSimpleDataSet> TForm1::openingDataSet(const ConnectionSettings &settings)
{
    auto dataSet = usersDataSet(settings);
    dataSet->beginOpen();
    return dataSet;
}

TForm1::TForm1(std::unique_ptr<TSimpleDataSet> dataSet, QWidget *parent) : QWidget(parent)
{
    try {
        createComponents(std::move(dataSet));
        loaded();
    } catch (...) {
        teardown();
        throw;
    }
}

TForm1::~TForm1()
{
    teardown();
}

void TForm1::createComponents(std::unique_ptr<TSimpleDataSet> dataSet)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quenmarrow"));
    setFont(windowFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    move(StoredGeometry.topLeft());
    resize(StoredGeometry.size());

    // The controls keep their stored places; a smaller window scrolls them.
    m_scrollArea = named(new QScrollArea(this), "ScrollArea");
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setWidgetResizable(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);
    m_content = named(new QWidget, "Content");
    m_content->setMinimumSize(440, 289);
    m_content->setAutoFillBackground(true);
    Accessible::listShownChildrenOnly(m_content);
    m_scrollArea->setWidget(m_content);
    QWidget *p = m_content;

    Label2 = makeLabel(p, "Label2", "name", {216, 88, 160, 13});
    Label3 = makeLabel(p, "Label3", "password", {216, 128, 160, 13});
    Label4 = makeLabel(p, "Label4", "number", {216, 48, 160, 13});

    DBGrid1 = named(new TDBGrid(p), "DBGrid1");
    DBGrid1->setGeometry(0, 48, 209, 241);
    DBGrid1->setColumns({{"number", 80}, {"name", 80}});
    DBGrid1->setProperty("ImeName", kImeName);
    DBGrid1->setAccessibleName(QStringLiteral("users"));

    DBEdit2 = makeEdit(p, "DBEdit2", "name", {216, 104, 160, 21});
    DBEdit3 = makeEdit(p, "DBEdit3", "password", {216, 144, 160, 21});
    DBEdit3->setPasswordChar(QLatin1Char('*'));
    DBEdit4 = makeEdit(p, "DBEdit4", "number", {216, 64, 160, 21});
    Label2->setBuddy(DBEdit2);
    Label3->setBuddy(DBEdit3);
    Label4->setBuddy(DBEdit4);

    Button1 = named(new QPushButton(QStringLiteral("ApplyUpdate"), p), "Button1");
    Button1->setGeometry(360, 256, 75, 25);
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->setAccessibleName(QStringLiteral("ApplyUpdate"));
    Button1->setVisible(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });

    DBRadioGroup1 = named(new TDBRadioGroup(p), "DBRadioGroup1");
    DBRadioGroup1->setTitle(QStringLiteral("DBRadioGroup1"));
    DBRadioGroup1->setGeometry(216, 184, 185, 49);
    DBRadioGroup1->setColumns(2);
    DBRadioGroup1->setItems({QStringLiteral("繁體中文"), QStringLiteral("簡體中文")});
    DBRadioGroup1->setValues({QStringLiteral("1"), QStringLiteral("0")});
    DBRadioGroup1->setDataField(QStringLiteral("languages"));
    DBRadioGroup1->setAccessibleName(QStringLiteral("DBRadioGroup1"));

    DBCheckBox1 = named(new TDBCheckBox(p), "DBCheckBox1");
    DBCheckBox1->setText(QStringLiteral("旅遊"));
    DBCheckBox1->setGeometry(224, 256, 97, 17);
    DBCheckBox1->setProperty("ValueChecked", QStringLiteral("1"));
    DBCheckBox1->setProperty("ValueUnchecked", QStringLiteral("0"));
    DBCheckBox1->setDataField(QStringLiteral("control"));
    DBCheckBox1->setAccessibleName(QStringLiteral("旅遊"));

    DBNavigator1 = named(new TDBNavigator(p), "DBNavigator1");
    DBNavigator1->setGeometry(0, 0, 440, 41);
    DBNavigator1->setAccessibleName(QStringLiteral("DBNavigator1"));

    m_dataSet = std::move(dataSet);
    SimpleDataSet1 = m_dataSet.get();
    SimpleDataSet1name = SimpleDataSet1->findField("name");
    SimpleDataSet1password = SimpleDataSet1->findField("password");
    SimpleDataSet1number = SimpleDataSet1->findField("number");
    SimpleDataSet1languages = SimpleDataSet1->findField("languages");
    SimpleDataSet1control = SimpleDataSet1->findField("control");
    SimpleDataSet1->afterPost = [this](TSimpleDataSet &ds) { SimpleDataSet1AfterPost(ds); };
    SimpleDataSet1->afterDelete = [this](TSimpleDataSet &ds) { SimpleDataSet1AfterDelete(ds); };
    SimpleDataSet1->afterInsert = [this](TSimpleDataSet &ds) { SimpleDataSet1AfterInsert(ds); };
    SimpleDataSet1->confirmDiscardOnRefresh = [](TSimpleDataSet &ds, std::size_t pending) {
        // A refused change must not lock the user out of the server's rows. A commit in
        // doubt may have landed: "not written" would have the user enter it again.
        return Dialogs::current().askYesNo(
            Messages::wording(Problem(ds.commitInDoubt() ? ErrorKind::RefreshDiscardInDoubtQuestion
                                                         : ErrorKind::RefreshDiscardQuestion,
                                      {std::to_string(pending)})));
    };

    m_dataSource = std::make_unique<TDataSource>(SimpleDataSet1);
    DataSource1 = m_dataSource.get();

    // Attached in creation order; the data source notifies in the reverse order, so a
    // text editor takes the focus for a null field before the grid's column could.
    DBGrid1->setDataSource(DataSource1);
    DBEdit2->setDataSource(DataSource1);
    DBEdit3->setDataSource(DataSource1);
    DBEdit4->setDataSource(DataSource1);
    DBRadioGroup1->setDataSource(DataSource1);
    DBCheckBox1->setDataSource(DataSource1);
    DBNavigator1->setDataSource(DataSource1);
    m_busyLink = std::make_unique<BusyLink>(m_content);
    m_busyLink->setDataSource(DataSource1);
    // Beside the stored layout, in the free corner right of the editors' labels.
    auto *protection = named(new ProtectionIndicator(p), "ProtectionIndicator");
    protection->setGeometry(420, 48, 16, 16);
    protection->setDataSource(DataSource1);

    // Tab order; the grid comes first and so has the focus when the window opens.
    const auto &languages = DBRadioGroup1->buttons();
    QWidget::setTabOrder(DBGrid1, DBEdit2);
    QWidget::setTabOrder(DBEdit2, DBEdit3);
    QWidget::setTabOrder(DBEdit3, DBEdit4);
    QWidget::setTabOrder(DBEdit4, languages.at(0));
    QWidget::setTabOrder(languages.at(0), languages.at(1));
    QWidget::setTabOrder(languages.at(1), DBCheckBox1);
    installEventFilter(new TabOrder::WindowFilter(this));

    // Find lives beside the stored window, not in it: its own tool window, reached by keys
    // from anywhere in this window (a grid cell editor included).
    m_findBox = new FindBox(*SimpleDataSet1, this);
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, m_findBox, &FindBox::open);
    auto *findNext = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(findNext, &QShortcut::activated, m_findBox, &FindBox::findNext);
    auto *findPrevious = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(findPrevious, &QShortcut::activated, m_findBox, &FindBox::findPrevious);
    DBGrid1->setFocus(Qt::OtherFocusReason);

    if (qApp)
        connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::commitData);
}

void TForm1::loaded()
{
    // Connecting and reading run on the connection thread; this one keeps painting, and
    // meanwhile readies the window, which then shows as soon as the rows are in.
    try {
        prepareToShow(*this);
        SimpleDataSet1->open();
    } catch (...) {
        SimpleDataSet1->connection().close();
        throw;
    }
}

void TForm1::Button1Click(QObject *Sender)
{
    (void)Sender;
}

void TForm1::applyChanges()
{
    // A change the server refuses stays pending; saying so beats losing it silently.
    if (SimpleDataSet1->applyUpdates(0) > 0)
        throw EDatabaseError(SimpleDataSet1->lastApplyError());
}

void TForm1::SimpleDataSet1AfterPost(TSimpleDataSet &Sender)
{
    (void)Sender;
    applyChanges();
}

void TForm1::SimpleDataSet1AfterDelete(TSimpleDataSet &Sender)
{
    (void)Sender;
    // A confirmed delete reaches the server at once rather than waiting for a post.
    applyChanges();
}

void TForm1::SimpleDataSet1AfterInsert(TSimpleDataSet &Sender)
{
    (void)Sender;
    DBCheckBox1->setState(Qt::Unchecked);
}

bool TForm1::mayClose()
{
    if (!SimpleDataSet1 || !SimpleDataSet1->active())
        return true;
    const DataSetState state = SimpleDataSet1->state();
    if (state == DataSetState::Edit || state == DataSetState::Insert) {
        if (!m_closeFailed) {
            if (!guarded([this] { SimpleDataSet1->checkBrowseMode(); })) {
                // The error is on screen; the change stays for the user to finish.
                m_closeFailed = true;
                return false;
            }
        } else {
            // The reason was shown at the first attempt: try again (the user may have
            // completed the record since), and ask only if it still cannot be written.
            try {
                SimpleDataSet1->checkBrowseMode();
            } catch (...) {
            }
        }
    }
    return mayDiscardChanges();
}

bool TForm1::mayDiscardChanges()
{
    if (!SimpleDataSet1 || !SimpleDataSet1->active())
        return true;
    const DataSetState state = SimpleDataSet1->state();
    const bool unposted = (state == DataSetState::Edit || state == DataSetState::Insert) &&
                          SimpleDataSet1->modified();
    const std::size_t pending = SimpleDataSet1->changeCount() + (unposted ? 1 : 0);
    if (pending == 0)
        return true;
    const bool inDoubt = SimpleDataSet1->commitInDoubt();
    const std::string question = Messages::wording(
        Problem(inDoubt ? ErrorKind::CloseDiscardInDoubtQuestion : ErrorKind::CloseDiscardQuestion,
                {std::to_string(pending)}));
    bool discard = false;
    {
        // Nothing changes or moves the dataset while the question is open.
        const TSimpleDataSet::BusyHold asking(*SimpleDataSet1);
        discard = Dialogs::current().askYesNo(question);
    }
    // A COMMIT still queued on the server must not land after the program has gone.
    if (discard && inDoubt)
        guarded([this] { SimpleDataSet1->giveUpCommitInDoubt(); });
    return discard;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (SimpleDataSet1 && SimpleDataSet1->isBusy()) {
        // Held until the call (or the question holding the dataset) has ended, then
        // handled as any close.
        event->ignore();
        ProgressWaiter::whenIdle([window = QPointer<TForm1>(this)] {
            if (window)
                window->close();
        });
        return;
    }
    if (mayClose())
        event->accept();
    else
        event->ignore();
}

void TForm1::commitData(QSessionManager &manager)
{
    if (SimpleDataSet1 && SimpleDataSet1->isBusy()) {
        // Asked again once the other programs are done: by then the call has ended.
        if (!manager.isPhase2()) {
            manager.requestPhase2();
            return;
        }
        // Still waiting for the server: logging out now could lose what is being saved.
        manager.cancel();
        return;
    }
    if (manager.allowsInteraction()) {
        const bool discard = mayClose();
        manager.release();
        if (!discard)
            manager.cancel();
    }
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitFrame();
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A window manager may frame the window only after it was shown.
    if (event->type() == QEvent::ActivationChange)
        fitFrame();
}

void TForm1::fitFrame()
{
    // The stored size includes the frame, which only the window system knows once shown.
    if (m_frameFitted || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    m_frameFitted = true;
    resize(StoredGeometry.width() - frame.left() - frame.right(),
           StoredGeometry.height() - frame.top() - frame.bottom());
    move(StoredGeometry.topLeft());
}

void TForm1::teardown() noexcept
{
    // The find box first (it searches the dataset), then the controls in reverse order of
    // creation (each leaves DataSource1), then the data source, then the dataset with its
    // fields: closing it sends nothing.
    delete m_findBox;
    m_findBox = nullptr;
    QWidget *controls[] = {DBNavigator1, DBCheckBox1, DBRadioGroup1, Button1, DBEdit4, DBEdit3,
                           DBEdit2,      DBGrid1,     Label4,        Label3,  Label2};
    for (QWidget *control : controls)
        delete control; // children of the window: deleting them detaches them from Qt too
    DBNavigator1 = nullptr;
    DBCheckBox1 = nullptr;
    DBRadioGroup1 = nullptr;
    Button1 = nullptr;
    DBEdit4 = DBEdit3 = DBEdit2 = nullptr;
    DBGrid1 = nullptr;
    Label4 = Label3 = Label2 = nullptr;
    m_busyLink.reset();
    m_dataSource.reset();
    DataSource1 = nullptr;
    if (m_dataSet) {
        m_dataSet->close();
        m_dataSet->connection().close();
    }
    SimpleDataSet1name = SimpleDataSet1password = SimpleDataSet1number = nullptr;
    SimpleDataSet1languages = SimpleDataSet1control = nullptr;
    m_dataSet.reset();
    SimpleDataSet1 = nullptr;
}
