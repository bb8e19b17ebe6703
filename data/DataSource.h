// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <cstddef>
#include <vector>

class TDataSource;
class TField;
class TSimpleDataSet;

/// What a bound control hears from its data source. Handlers must not throw.
class TDataLink
{
  public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    /// Attaches to (or, with nullptr, detaches from) a data source.
    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_source; }
    TSimpleDataSet *dataSet() const;
    bool active() const;
    /// Asks for edit state through the data source (AutoEdit): from browse into edit, on an
    /// empty dataset into insert. Returns whether the dataset now accepts changes. May
    /// throw what the dataset's operation throws.
    bool edit();

    /// The dataset opened or closed.
    virtual void activeChanged() {}
    /// Everything may have changed (open, refresh): re-read all.
    virtual void dataSetChanged() {}
    /// Values of the current record changed; field is nullptr when any may have.
    virtual void recordChanged(const TField *field) { (void)field; }
    /// The dataset's state changed (browse, edit, insert).
    virtual void stateChanged() {}
    /// After a move (also one that found no record, when at-first or at-end changed), an
    /// insert, a cancelled insert or a delete: previousRow is the display row the dataset
    /// left (it may no longer exist).
    virtual void scrolled(std::size_t previousRow) { (void)previousRow; }
    /// A display row appeared at row (insert state, or a record put back).
    virtual void rowInserted(std::size_t row) { (void)row; }
    /// The display row at row went away (delete, cancelled insert).
    virtual void rowRemoved(std::size_t row) { (void)row; }
    /// A server call of the dataset began or ended (isBusy()); a control reports itself
    /// busy meanwhile and refuses what would change the record.
    virtual void busyChanged() {}
    /// Before a post: write your field if the user changed the shown value.
    virtual void updateData() {}
    /// A post found field null: take the focus if you show it. Return true if taken.
    virtual bool focusControl(const TField &field)
    {
        (void)field;
        return false;
    }

  private:
    friend class TDataSource;
    TDataSource *m_source = nullptr;
};

/// Binds controls to the users dataset (DataSource1). Notifications go to the links in
/// the reverse of the order in which they were attached.
class TDataSource
{
  public:
    explicit TDataSource(TSimpleDataSet *dataSet = nullptr);
    ~TDataSource();
    TDataSource(const TDataSource &) = delete;
    TDataSource &operator=(const TDataSource &) = delete;

    void setDataSet(TSimpleDataSet *dataSet);
    TSimpleDataSet *dataSet() const { return m_dataSet; }
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

  private:
    friend class TDataLink;
    friend class TSimpleDataSet;
    void attach(TDataLink *link);
    void detach(TDataLink *link);
    /// Calls f on each link in reverse attach order (used by the dataset).
    template <typename F> void forEachLink(F &&f)
    {
        // A copy: a handler may attach or detach; a link detached meanwhile hears nothing.
        auto links = m_links;
        for (auto it = links.rbegin(); it != links.rend(); ++it) {
            bool attached = false;
            for (TDataLink *l : m_links)
                attached = attached || l == *it;
            if (attached)
                f(**it);
        }
    }

    TSimpleDataSet *m_dataSet = nullptr;
    std::vector<TDataLink *> m_links;
    bool m_autoEdit = true;
    bool m_enabled = true;
};
