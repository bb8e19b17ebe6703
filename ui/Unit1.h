// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/SQLConnection.h"

#include <QWidget>

#include <memory>

class FindBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSessionManager;
class TDataLink;
class TDataSource;
class TDBCheckBox;
class TDBEdit;
class TDBGrid;
class TDBNavigator;
class TDBRadioGroup;
class TField;
class TSimpleDataSet;

/// The main window: it creates its controls and the users dataset, which connects and
/// fetches every row before the window can be shown. The constructor throws when any of
/// that fails, leaving nothing open.
class TForm1 : public QWidget
{
    Q_OBJECT
  public:
    explicit TForm1(const ConnectionSettings &settings, QWidget *parent = nullptr);
    /// The same, on a users dataset that openingDataSet made: its rows are read while the
    /// window is being built, and the window waits for them at the end.
    explicit TForm1(std::unique_ptr<TSimpleDataSet> dataSet, QWidget *parent = nullptr);
    /// The window's users dataset with the connection settings, already connecting and
    /// reading on its connection thread (no Qt needed yet).
    static std::unique_ptr<TSimpleDataSet> openingDataSet(const ConnectionSettings &settings);
    ~TForm1() override;

    // Components, in the order they are created: tab order and the order in which the
    // data source notifies the controls follow it.
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    TDBGrid *DBGrid1 = nullptr;
    TDBEdit *DBEdit2 = nullptr;
    TDBEdit *DBEdit3 = nullptr;
    TDBEdit *DBEdit4 = nullptr;
    QPushButton *Button1 = nullptr;
    TDBRadioGroup *DBRadioGroup1 = nullptr;
    TDBCheckBox *DBCheckBox1 = nullptr;
    TDBNavigator *DBNavigator1 = nullptr;
    TSimpleDataSet *SimpleDataSet1 = nullptr;
    TField *SimpleDataSet1name = nullptr;
    TField *SimpleDataSet1password = nullptr;
    TField *SimpleDataSet1number = nullptr;
    TField *SimpleDataSet1languages = nullptr;
    TField *SimpleDataSet1control = nullptr;
    TDataSource *DataSource1 = nullptr;
    /// The find box (Ctrl+F), a tool window of its own beside this one.
    FindBox *findBox() const { return m_findBox; }

    // Event handlers of the hidden button and of the users dataset.
    void Button1Click(QObject *Sender);
    void SimpleDataSet1AfterPost(TSimpleDataSet &Sender);
    void SimpleDataSet1AfterDelete(TSimpleDataSet &Sender);
    void SimpleDataSet1AfterInsert(TSimpleDataSet &Sender);

    /// The outer size the window is made for, frame and title bar included.
    static constexpr QRect StoredGeometry{192, 107, 461, 326};

  protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void createComponents(std::unique_ptr<TSimpleDataSet> dataSet);
    void loaded();
    void applyChanges();
    /// Leaves the record being edited as a move would (post and apply); true when the
    /// window may then close, else the change is kept and the window stays.
    bool mayClose();
    /// True when nothing pending would be lost, or the user agreed to lose it.
    bool mayDiscardChanges();
    void commitData(QSessionManager &manager);
    void fitFrame();
    void teardown() noexcept;

    QScrollArea *m_scrollArea = nullptr;
    FindBox *m_findBox = nullptr;
    QWidget *m_content = nullptr;
    std::unique_ptr<TSimpleDataSet> m_dataSet;
    std::unique_ptr<TDataSource> m_dataSource;
    std::unique_ptr<TDataLink> m_busyLink; // the window says when it waits for the server
    bool m_frameFitted = false;
    bool m_closeFailed = false; // a close could not write the record being edited
};
