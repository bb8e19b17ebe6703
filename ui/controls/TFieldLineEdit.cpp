// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TFieldLineEdit.h"

#include "data/Utf8Text.h"
#include "ui/Dialogs.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QValidator>

#include <algorithm>
#include <limits>

int charCount(const QString &text)
{
    int n = 0;
    for (QChar c : text)
        n += c.isLowSurrogate() ? 0 : 1;
    return n;
}

QString cutToCharCount(const QString &text, int maxChars)
{
    // The same cut the field makes, so an editor never holds what its field would cut.
    if (maxChars <= 0)
        return {};
    if (charCount(text) <= maxChars)
        return text;
    const QByteArray bytes = text.toUtf8();
    const std::string_view kept =
        cutToChars({bytes.constData(), static_cast<std::size_t>(bytes.size())},
                   static_cast<std::size_t>(maxChars));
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
    // By code point, since a character outside the BMP arrives as two UTF-16 units. Only
    // control characters (Backspace, Enter, Esc) are not typed text: format characters
    // such as the joiners inside an emoji sequence are.
    for (char32_t c : text.toUcs4())
        if (QChar::category(c) == QChar::Other_Control)
            return false;
    return true;
}

namespace
{

// The last line of defence for text that arrives another way (drops, undo): growth past
// the limit is refused as a whole; a change that shortens the text always goes in.
class CharLimitValidator : public QValidator
{
  public:
    explicit CharLimitValidator(const TFieldLineEdit *editor)
        : QValidator(const_cast<TFieldLineEdit *>(editor)), m_editor(editor)
    {
    }
    State validate(QString &input, int &) const override
    {
        return charCount(input) > m_editor->allowedChars() ? Invalid : Acceptable;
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
    setValidator(new CharLimitValidator(this));
    connect(this, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_restoring && refusesChanges && refusesChanges()) {
            m_restoring = true;
            setText(m_shownText);
            m_restoring = false;
            return;
        }
        m_shownText = text;
        m_shownChars = charCount(text);
    });
}

void TFieldLineEdit::loadText(const QString &text)
{
    if (text != this->text()) {
        // A field's value shows whole, also when longer than the limit.
        m_shownChars = charCount(text);
        m_restoring = true; // loaded, not set from outside
        setText(text);
        m_restoring = false;
        m_shownText = text;
    }
    m_changed = false;
}

void TFieldLineEdit::setWritable(bool writable)
{
    setReadOnly(!writable);
    if (echoMode() == QLineEdit::Normal)
        setAttribute(Qt::WA_InputMethodEnabled, true);
}

int TFieldLineEdit::allowedChars() const
{
    if (m_maxChars <= 0)
        return std::numeric_limits<int>::max();
    return std::max(m_maxChars, m_shownChars);
}

int TFieldLineEdit::availableChars() const
{
    if (m_maxChars <= 0)
        return std::numeric_limits<int>::max();
    return allowedChars() - charCount(text()) + charCount(selectedText());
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
    clip = cutToCharCount(clip, availableChars());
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
        if (!askEdit() || charCount(event->text()) > availableChars()) {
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
        freed = charCount(
            text().mid(cursorPosition() + event->replacementStart(), event->replacementLength()));
    const QString commit = cutToCharCount(event->commitString(), availableChars() + freed);
    QInputMethodEvent limited(event->preeditString(), event->attributes());
    limited.setCommitString(commit, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&limited);
    if (!commit.isEmpty())
        m_changed = true;
    event->accept();
}

namespace
{

// The standard editor menu's words, so that Qt's own translations name them.
QString lineEditText(const char *text)
{
    return QCoreApplication::translate("QLineEdit", text);
}

} // namespace

void TFieldLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // Our own menu: the standard one leaves out the changing commands while read-only,
    // but here they first ask for edit state.
    const bool mayChange = !isReadOnly() || static_cast<bool>(editRequest);
    const bool plain = echoMode() == QLineEdit::Normal;
    QMenu menu(this);
    QAction *undoAction = menu.addAction(lineEditText("&Undo"), this, &TFieldLineEdit::undoChecked);
    undoAction->setEnabled(mayChange && isUndoAvailable());
    menu.addSeparator();
    QAction *cutAction = menu.addAction(lineEditText("Cu&t"), this, &TFieldLineEdit::cutChecked);
    cutAction->setEnabled(mayChange && plain && hasSelectedText());
    QAction *copyAction = menu.addAction(lineEditText("&Copy"), this, &QLineEdit::copy);
    copyAction->setEnabled(plain && hasSelectedText());
    QAction *pasteAction = menu.addAction(lineEditText("&Paste"), this, &TFieldLineEdit::pasteLimited);
    pasteAction->setEnabled(mayChange && !QGuiApplication::clipboard()->text().isEmpty());
    QAction *deleteAction = menu.addAction(lineEditText("Delete"), this, [this] {
        if (askEdit())
            del();
    });
    deleteAction->setEnabled(mayChange && hasSelectedText());
    menu.addSeparator();
    QAction *selectAllAction = menu.addAction(lineEditText("Select All"), this, &QLineEdit::selectAll);
    selectAllAction->setEnabled(!text().isEmpty());
    menu.exec(event->globalPos());
    event->accept();
}
