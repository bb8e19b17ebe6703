#include "ui/Unit1.h"

#include "data/DataSource.h"
#include "data/SimpleDataSet.h"

TForm1::TForm1(const ConnectionSettings &settings, QWidget *parent) : QWidget(parent)
{
    setObjectName("Form1");
    setWindowTitle("Quenmarrow");
    m_dataSet = std::make_unique<TSimpleDataSet>();
    SimpleDataSet1 = m_dataSet.get();
    SimpleDataSet1->connection().settings() = settings;
    m_dataSource = std::make_unique<TDataSource>(SimpleDataSet1);
    DataSource1 = m_dataSource.get();
    SimpleDataSet1->connection().open();
    SimpleDataSet1->open();
}

TForm1::~TForm1() = default;
