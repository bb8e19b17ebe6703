// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/SimpleDataSet.h"
#include "session/Exceptions.h"
#include "tests/common/FaultRelay.h"
#include "tests/common/TestRows.h"
#include "tests/common/TestServer.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

/// The program's dataset on a test database, straight or through a fault relay. Posts and
/// deletes apply at once as the window's handlers do; what would reach the error box is
/// kept in `boxes`.
struct PostingClient {
    using Params = std::initializer_list<std::pair<const char *, const char *>>;

    PostingClient(const TestDatabase &db, const FaultRelay *relay, Params params = {})
    {
        ConnectionSettings s = db.settings();
        if (relay) {
            s.params.set("Port", std::to_string(relay->port()));
            s.params.set("SslMode", "disabled"); // the relay reads the packets
        }
        for (const auto &[name, value] : params)
            s.params.set(name, value);
        ds.connection().settings() = s;
        auto apply = [](TSimpleDataSet &d) {
            if (d.applyUpdates(0) > 0)
                throw EDatabaseError(d.lastApplyError());
        };
        ds.afterPost = apply;
        ds.afterDelete = apply;
        ds.open();
    }
    PostingClient(const TestDatabase &db, const FaultRelay &relay, Params params = {})
        : PostingClient(db, &relay, params)
    {
    }

    /// Runs an action as a button does: an error is shown, a silent abort is not.
    void act(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            boxes.push_back(e.message());
        }
    }
    void append(const ServerRow &r)
    {
        act([&] {
            ds.append();
            for (int i = 0; i < 5; ++i)
                ds.field(i).setText(*r[static_cast<std::size_t>(i)]);
            ds.post();
        });
    }
    void applyAgain()
    {
        act([&] { ds.applyUpdates(0); });
    }

    TSimpleDataSet ds;
    std::vector<std::string> boxes;
};
