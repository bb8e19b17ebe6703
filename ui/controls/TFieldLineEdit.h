#pragma once

#include <QLineEdit>

#include <functional>

/// A line editor whose text is limited in UTF-8 bytes (the unit of a field's Size) and
/// that asks for permission before any key or command changes its text. Shared by the
/// text editors beside the grid and by the grid's cell editor.
class TFieldLineEdit : public QLineEdit
{
    Q_OBJECT
  public:
    explicit TFieldLineEdit(QWidget *parent = nullptr);

    /// 0: no limit.
    void setMaxBytes(int bytes) { m_maxBytes = bytes; }
    int maxBytes() const { return m_maxBytes; }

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

    /// Bytes of text that still fit when the selection is replaced.
    int availableBytes() const;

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

    int m_maxBytes = 0;
    bool m_changed = false;
};

/// Bytes of text in UTF-8.
int utf8Size(const QString &text);
/// The longest prefix of text that fits in maxBytes of UTF-8 without splitting a character.
QString cutToUtf8Bytes(const QString &text, int maxBytes);
/// Whether a key press types text (as opposed to a shortcut or a control key).
bool isTypingKey(const QKeyEvent *event);
