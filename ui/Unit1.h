#pragma once

#include "data/SQLConnection.h"

#include <QWidget>

#include <memory>

class TDataSource;
class TSimpleDataSet;

/// The main window: built from its definition, it connects and fetches every row before
/// it can be shown. The constructor throws when any of that fails.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const ConnectionSettings &settings, QWidget *parent = nullptr);
    ~TForm1() override;

    TSimpleDataSet *SimpleDataSet1 = nullptr;
    TDataSource *DataSource1 = nullptr;

private:
    std::unique_ptr<TSimpleDataSet> m_dataSet;
    std::unique_ptr<TDataSource> m_dataSource;
};
