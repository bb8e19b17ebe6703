// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <QLineEdit>

#include <functional>

/// A line editor whose text is limited in characters (the unit of a field's Size) and
/// that asks for permission before any key or command changes its text. Shared by the
/// text editors beside the grid and by the grid's cell editor.
class TFieldLineEdit : public QLineEdit
{
    Q_OBJECT
  public:
    explicit TFieldLineEdit(QWidget *parent = nullptr);

    /// 0: no limit. Text already longer (a value from a wider column) may still be
    /// shortened; only growth past the limit is refused.
    void setMaxChars(int chars) { m_maxChars = chars; }
    int maxChars() const { return m_maxChars; }

    /// Set when the user changed the text; cleared when the text is loaded again.
    bool isChanged() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }
    /// Shows text as loaded from the field. Text equal to the shown one is left alone, so
    /// that the cursor stays where the user put it.
    void loadText(const QString &text);
    /// Read-only outside edit state; an input method may still compose, since its commit
    /// asks for edit state like a typed key does.
    void setWritable(bool writable);

    /// Asks for edit state before the text changes; returns whether it may change. Runs
    /// inside the error guard. Unset: the editor's own read-only flag decides.
    std::function<bool()> editRequest;
    /// While it returns true, text set from outside (a screen reader's set-text) is
    /// refused: the shown text comes back at once. Unset: never.
    std::function<bool()> refusesChanges;

    /// Characters that still fit when the selection is replaced.
    int availableChars() const;
    /// The most characters the text may have now: the limit, or the text's own length
    /// when it is already longer.
    int allowedChars() const;

  public slots:
    void pasteLimited();
    void cutChecked();
    void undoChecked();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    bool askEdit();

    int m_maxChars = 0;
    bool m_changed = false;
    int m_shownChars = 0; // length of the text before the change being validated
    QString m_shownText;  // the text before the change, to put back a refused one
    bool m_restoring = false;
};

/// Characters (code points) of text.
int charCount(const QString &text);
/// The longest prefix of text with at most maxChars characters, never splitting a
/// user-visible character (the field's own cut).
QString cutToCharCount(const QString &text, int maxChars);
/// Whether a key press types text (as opposed to a shortcut or a control key).
bool isTypingKey(const QKeyEvent *event);
