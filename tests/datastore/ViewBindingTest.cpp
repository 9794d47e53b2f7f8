/*
 * Checks how a DataSource relays a Table's changes to attached TableObserver views. A view
 * attached before assign hears each step of a session as one TableEvent, in order. disableControls
 * nests and holds events back, then a single DataChanged is sent when the last enableControls
 * arrives. A view detached during a notification round hears nothing more in that round.
 */
#include <gtest/gtest.h>

#include "datastore/DataSource.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"

namespace varnello {
namespace {

// Keeps every event in arrival order so whole sequences can be compared.
struct EventLog : TableObserver {
    void tableChanged(const Table&, TableEvent event) override { events.push_back(event); }
    std::vector<TableEvent> events;
};

// first() gives RecordMoved even though the only record is already current. emptyTable on an
// already empty table still reports DataChanged.
TEST(ViewBinding, ViewsHearOpenMoveEditPostDeleteAndClose) {
    Table table("cdsMassSpecs", massSpecsFields());
    DataSource source(table);
    EventLog view;
    source.attach(&view);
    table.assign(RecordStore(massSpecsFields()));
    table.append();
    table.setString(0, "TRI");
    table.post();
    table.first();
    table.deleteRecord();
    table.emptyTable();
    table.close();
    using E = TableEvent;
    EXPECT_EQ(view.events,
              (std::vector<E>{E::Opened, E::StateChanged, E::FieldChanged, E::RecordPosted,
                              E::RecordMoved, E::RecordDeleted, E::DataChanged, E::Closed}));
}

// Two disables need two enables. The append, field write and post made during the suspension reach
// the view only as the single DataChanged. After detach, moves are no longer heard.
TEST(ViewBinding, SuspendedViewsHearOneRefreshWhenTheLastResumeComes) {
    Table table("cdsGainDataGraph", gainDataGraphFields());
    table.assign(RecordStore(gainDataGraphFields()));
    DataSource source(table);
    EventLog view;
    source.attach(&view);
    table.disableControls();
    table.disableControls();
    table.append();
    table.setInteger(2, 1);
    table.post();
    table.enableControls();
    EXPECT_TRUE(view.events.empty());
    EXPECT_TRUE(table.controlsDisabled());
    table.enableControls();
    EXPECT_EQ(view.events, (std::vector<TableEvent>{TableEvent::DataChanged}));
    source.detach(&view);
    table.first();
    EXPECT_EQ(view.events.size(), 1u);
}

// Detaches another view when it is told.
struct Detacher : TableObserver {
    DataSource* source = nullptr;
    TableObserver* other = nullptr;
    void tableChanged(const Table&, TableEvent) override { source->detach(other); }
};

// The detacher is attached first and removes later on the Opened event from assign, before later's
// turn comes, so later hears nothing.
TEST(ViewBinding, AViewDetachedWhileViewsAreToldIsNotToldAnyMore) {
    Table table("cdsMassSpecs", massSpecsFields());
    DataSource source(table);
    Detacher detacher;
    EventLog later;
    detacher.source = &source;
    detacher.other = &later;
    source.attach(&detacher);
    source.attach(&later);
    table.assign(RecordStore(massSpecsFields()));
    EXPECT_TRUE(later.events.empty());
}

}  // namespace
}  // namespace varnello
