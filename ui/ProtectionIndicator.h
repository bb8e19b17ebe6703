// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/DataSource.h"
#include "session/SessionSecurity.h"

#include <QWidget>

/// A small padlock that says what protects the session: encrypted with the server verified
/// by name, encrypted only, or not encrypted. Its tooltip and accessible description say
/// it in words; it reads the session's facts whenever the dataset opens or reads again.
class ProtectionIndicator : public QWidget, public TDataLink
{
    Q_OBJECT

  public:
    explicit ProtectionIndicator(QWidget *parent = nullptr);
    ~ProtectionIndicator() override;

    /// The sentence shown for a session's protection.
    static QString describe(const SessionSecurity &security);
    const SessionSecurity &shown() const { return m_shown; }

    // TDataLink
    void activeChanged() override { refresh(); }
    void dataSetChanged() override { refresh(); }
    void stateChanged() override { refresh(); }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void refresh();

    SessionSecurity m_shown;
};
