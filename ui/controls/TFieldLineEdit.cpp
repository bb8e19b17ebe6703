#include "ui/controls/TFieldLineEdit.h"

#include "data/Field.h"
#include "ui/Dialogs.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QValidator>

#include <limits>

int utf8Size(const QString &text)
{
    return static_cast<int>(text.toUtf8().size());
}

QString cutToUtf8Bytes(const QString &text, int maxBytes)
{
    // The same cut the field makes, so an editor never holds what its field would refuse.
    if (maxBytes <= 0)
        return {};
    const QByteArray bytes = text.toUtf8();
    const std::string_view kept =
        cutUtf8({bytes.constData(), static_cast<std::size_t>(bytes.size())},
                static_cast<std::size_t>(maxBytes));
    return QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size()));
}

bool isTypingKey(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    // Ctrl or Alt alone makes a shortcut; Ctrl+Alt is AltGr on some layouts and types.
    const auto mods = event->modifiers();
    if (bool(mods & Qt::ControlModifier) != bool(mods & Qt::AltModifier) ||
        (mods & Qt::MetaModifier))
        return false;
    for (QChar c : text)
        if (!c.isPrint())
            return false;
    return true;
}

namespace
{

// The last line of defence for text that arrives another way (drops, undo): anything
// over the limit is refused as a whole.
class ByteLimitValidator : public QValidator
{
  public:
    explicit ByteLimitValidator(const TFieldLineEdit *editor)
        : QValidator(const_cast<TFieldLineEdit *>(editor)), m_editor(editor)
    {
    }
    State validate(QString &input, int &) const override
    {
        const int limit = m_editor->maxBytes();
        return limit > 0 && utf8Size(input) > limit ? Invalid : Acceptable;
    }

  private:
    const TFieldLineEdit *m_editor;
};

bool isModifyingKey(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    return event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
           event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
}

} // namespace

TFieldLineEdit::TFieldLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new ByteLimitValidator(this));
    connect(this, &QLineEdit::textEdited, this, [this] { m_changed = true; });
}

void TFieldLineEdit::loadText(const QString &text)
{
    if (text != this->text())
        setText(text);
    m_changed = false;
}

void TFieldLineEdit::setWritable(bool writable)
{
    setReadOnly(!writable);
    if (echoMode() == QLineEdit::Normal)
        setAttribute(Qt::WA_InputMethodEnabled, true);
}

int TFieldLineEdit::availableBytes() const
{
    if (m_maxBytes <= 0)
        return std::numeric_limits<int>::max();
    return m_maxBytes - utf8Size(text()) + utf8Size(selectedText());
}

bool TFieldLineEdit::askEdit()
{
    if (!editRequest)
        return !isReadOnly();
    bool accepted = false;
    guarded([&] { accepted = editRequest(); });
    return accepted && !isReadOnly();
}

void TFieldLineEdit::pasteLimited()
{
    if (!askEdit())
        return;
    QString clip = QGuiApplication::clipboard()->text();
    // One line only, as a single-line editor shows it.
    const qsizetype eol = clip.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (eol >= 0)
        clip.truncate(eol);
    clip = cutToUtf8Bytes(clip, availableBytes());
    if (clip.isEmpty() && !hasSelectedText())
        return;
    insert(clip);
    m_changed = true;
}

void TFieldLineEdit::cutChecked()
{
    if (askEdit())
        cut();
}

void TFieldLineEdit::undoChecked()
{
    if (askEdit())
        undo();
}

void TFieldLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (isTypingKey(event)) {
        if (!askEdit() || utf8Size(event->text()) > availableBytes()) {
            event->accept();
            return;
        }
    } else if (isModifyingKey(event)) {
        if (!askEdit()) {
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            pasteLimited();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TFieldLineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (event->commitString().isEmpty() || echoMode() != QLineEdit::Normal) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    if (!askEdit()) {
        // The composition is dropped with the commit that could not go in.
        QInputMethodEvent cleared;
        QLineEdit::inputMethodEvent(&cleared);
        event->accept();
        return;
    }
    // A replaced range counts as freed, like a replaced selection.
    int freed = 0;
    if (event->replacementLength() > 0)
        freed = utf8Size(
            text().mid(cursorPosition() + event->replacementStart(), event->replacementLength()));
    const QString commit = cutToUtf8Bytes(event->commitString(), availableBytes() + freed);
    QInputMethodEvent limited(event->preeditString(), event->attributes());
    limited.setCommitString(commit, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&limited);
    if (!commit.isEmpty())
        m_changed = true;
    event->accept();
}

void TFieldLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // Our own menu: the standard one leaves out the changing commands while read-only,
    // but here they first ask for edit state.
    const bool mayChange = !isReadOnly() || static_cast<bool>(editRequest);
    const bool plain = echoMode() == QLineEdit::Normal;
    QMenu menu(this);
    QAction *undoAction = menu.addAction(tr("&Undo"), this, &TFieldLineEdit::undoChecked);
    undoAction->setEnabled(mayChange && isUndoAvailable());
    menu.addSeparator();
    QAction *cutAction = menu.addAction(tr("Cu&t"), this, &TFieldLineEdit::cutChecked);
    cutAction->setEnabled(mayChange && plain && hasSelectedText());
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &QLineEdit::copy);
    copyAction->setEnabled(plain && hasSelectedText());
    QAction *pasteAction = menu.addAction(tr("&Paste"), this, &TFieldLineEdit::pasteLimited);
    pasteAction->setEnabled(mayChange && !QGuiApplication::clipboard()->text().isEmpty());
    QAction *deleteAction = menu.addAction(tr("Delete"), this, [this] {
        if (askEdit())
            del();
    });
    deleteAction->setEnabled(mayChange && hasSelectedText());
    menu.addSeparator();
    QAction *selectAllAction = menu.addAction(tr("Select All"), this, &QLineEdit::selectAll);
    selectAllAction->setEnabled(!text().isEmpty());
    menu.exec(event->globalPos());
    event->accept();
}
