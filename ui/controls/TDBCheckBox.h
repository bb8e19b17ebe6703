#pragma once

#include "data/DataSource.h"

#include <QCheckBox>

/// A check box bound to one field. Checked and unchecked stand for the first entries of
/// ValueChecked and ValueUnchecked (";"-lists matched without regard to case); any other
/// value, null included, shows grayed. A click asks for edit state before it changes.
class TDBCheckBox : public QCheckBox, public TDataLink
{
    Q_OBJECT
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString ValueChecked MEMBER m_valueChecked)
    Q_PROPERTY(QString ValueUnchecked MEMBER m_valueUnchecked)
  public:
    explicit TDBCheckBox(QWidget *parent = nullptr);
    ~TDBCheckBox() override;

    QString dataField() const { return m_dataField; }
    void setDataField(const QString &name);
    TField *field() const;
    bool isChanged() const { return m_changed; }

    /// The state setter: shows state without asking for edit state, without marking a
    /// change and without writing the field.
    void setState(Qt::CheckState state);
    Qt::CheckState state() const { return checkState(); }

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
    /// The whole control answers a click, not only the box and its caption.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void writeField();

    QString m_dataField;
    QString m_valueChecked = QStringLiteral("True");
    QString m_valueUnchecked = QStringLiteral("False");
    bool m_changed = false;
};
