#pragma once

#include "data/DataSource.h"
#include "ui/controls/TFieldLineEdit.h"

/// A single-line editor bound to one field: shows its text, asks for edit state before the
/// user changes it and writes it back when it loses the focus or the dataset posts.
class TDBEdit : public TFieldLineEdit, public TDataLink
{
    Q_OBJECT
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    // Kept from the definition; on a UTF-8 desktop choosing an input method by name has
    // no counterpart, so it has no effect.
    Q_PROPERTY(QString ImeName MEMBER m_imeName)
  public:
    explicit TDBEdit(QWidget *parent = nullptr);
    ~TDBEdit() override;

    QString dataField() const { return m_dataField; }
    void setDataField(const QString &name);
    /// The bound field; nullptr while the dataset is closed or has no such field.
    TField *field() const;
    /// Shows "*" for each character.
    void setPasswordChar(QChar c);

    /// Reads the field again, discarding what the user typed.
    void reload();

    // TDataLink
    void activeChanged() override { reload(); }
    void dataSetChanged() override { reload(); }
    void recordChanged(const TField *field) override;
    void stateChanged() override { reload(); }
    void scrolled(std::size_t) override { reload(); }
    void rowInserted(std::size_t) override { reload(); }
    void rowRemoved(std::size_t) override { reload(); }
    void updateData() override;
    bool focusControl(const TField &field) override;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void writeField();

    QString m_dataField;
    QString m_imeName;
};
