/*
 * Reads the gain table and the service log into per-instrument, per-amplifier series and
 * time-ordered events. readGainSeries walks the gain table once, through a fast path on the raw
 * records when the field types are the expected ones and through converting accessors otherwise.
 * Every accepted point goes to a SeriesCollector that groups points in an ordered map, checking a
 * small ring of recently used keys first. series() then moves the grouped points out.
 * readServiceEvents builds a stably time-sorted event list, and eventsFor and attachEvents pick
 * the events that apply to each series.
 */
#include "graphs/GainSeries.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

#include "common/DateTimeValue.h"
#include "datastore/Table.h"

namespace varnello {

namespace {

// The series found so far, by instrument and amplifier. Records mostly take turns among a few
// series: those are looked up among the recent ones before the map.
class SeriesCollector {
  public:
    // Tries the ring first. On a miss, try_emplace finds or inserts the map entry, and the ring
    // keeps pointers to that entry's key string and point vector. std::map nodes never move on
    // insertion, so these pointers stay valid while the collector lives.
    void add(std::string_view instrument, int32_t amplifier, GainPoint point) {
        for (const Recent& r : recent_) {
            // A slot that has not been filled yet still has null points, so it never matches.
            if (r.points != nullptr && r.amplifier == amplifier && *r.instrument == instrument) {
                r.points->push_back(point);
                return;
            }
        }
        const auto entry = found_.try_emplace({std::string(instrument), amplifier}).first;
        recent_[next_] = {&entry->first.first, amplifier, &entry->second};
        // The ring wraps, so the 17th distinct key overwrites slot 0. An evicted key is found
        // again in the map by try_emplace without being changed.
        next_ = (next_ + 1) % recent_.size();
        entry->second.push_back(point);
    }

    // Series come out in map order, by instrument bytes and then amplifier. The points are moved
    // out, so a second call would give empty point lists.
    std::vector<GainSeries> series() {
        std::vector<GainSeries> all;
        all.reserve(found_.size());
        for (auto& [key, points] : found_)
            all.push_back({key.first, key.second, std::move(points), {}});
        return all;
    }

  private:
    struct Recent {
        const std::string* instrument = nullptr;
        int32_t amplifier = 0;
        std::vector<GainPoint>* points = nullptr;
    };
    std::map<std::pair<std::string, int32_t>, std::vector<GainPoint>> found_;
    std::array<Recent, 16> recent_{};
    std::size_t next_ = 0;
};

// Compares the declared type of a field, not the type of any stored value.
bool hasType(const Table& table, size_t field, FieldType type) {
    return table.fields()[field].type == type;
}

}  // namespace

std::vector<GainSeries> readGainSeries(const Table& gain, const GainSeriesFilter& filter) {
    const size_t machine = gain.fieldByName("MachineID");
    const size_t amplifierField = gain.fieldByName("Amplifier");
    const size_t date = gain.fieldByName("GainDateTime");
    const size_t value = gain.fieldByName("GainValue");
    // An absent list lets every amplifier through. A present but empty list lets none through,
    // since find on it always returns end.
    const auto wanted = [&filter](int32_t amplifier) {
        return !filter.amplifiers || std::find(filter.amplifiers->begin(), filter.amplifiers->end(),
                                               amplifier) != filter.amplifiers->end();
    };
    SeriesCollector collector;
    const auto take = [&](std::string_view instrument, int32_t amplifier, double time, double g) {
        // Points with a non-finite time or gain, such as NaN, are dropped here, as are amplifiers
        // the filter does not want.
        if (!std::isfinite(time) || !std::isfinite(g) || !wanted(amplifier)) return;
        // The instrument is compared byte for byte, so a filter of empty text matches records
        // whose MachineID is null.
        if (filter.instrument && instrument != *filter.instrument) return;
        collector.add(instrument, amplifier, {time, g});
    };

    // The posted records: a row being edited or inserted in a grid is no calibration yet. A
    // null MachineID reads as empty; the amplifier is read as the graph update reads it: the
    // integer part, a null as 0.
    const size_t rows = gain.recordCount();
    // Reading the record layout directly is only valid when all four fields have exactly these
    // types; any other combination falls through to the row loop below.
    if (hasType(gain, machine, FieldType::String) && hasType(gain, date, FieldType::DateTime) &&
        hasType(gain, amplifierField, FieldType::Integer) &&
        hasType(gain, value, FieldType::Float)) {
        // The gain table's own field types: the stored values, read straight from the records.
        const RecordStore& store = gain.store();
        const RecordLayout& layout = store.layout();
        // Records are visited in the sequence gain.order() gives, so each series' points keep that
        // order.
        for (const uint32_t version : gain.order()) {
            const std::byte* record = store.record(version);
            if (layout.isNull(record, date) || layout.isNull(record, value)) continue;
            take(layout.isNull(record, machine) ? std::string_view()
                                                : layout.getString(record, machine),
                 layout.isNull(record, amplifierField) ? 0
                                                       : layout.getInteger(record, amplifierField),
                 fromMilliseconds(layout.getMilliseconds(record, date)),
                 layout.getFloat(record, value));
        }
        return collector.series();
    }
    // The slow path truncates the amplifier with static_cast, for example 2.7 becomes 2.
    for (size_t row = 0; row < rows; ++row) {
        if (gain.isNullInRecord(row, date) || gain.isNullInRecord(row, value)) continue;
        take(gain.asStringInRecord(row, machine),
             static_cast<int32_t>(gain.asFloatInRecord(row, amplifierField)),
             gain.asFloatInRecord(row, date), gain.asFloatInRecord(row, value));
    }
    return collector.series();
}

std::vector<ServiceEvent> readServiceEvents(const Table& log) {
    const size_t machine = log.fieldByName("MachineID");
    const size_t amplifier = log.fieldByName("Amplifier");
    const size_t date = log.fieldByName("EventDateTime");
    const size_t kind = log.fieldByName("Kind");
    std::vector<ServiceEvent> events;
    for (size_t row = 0; row < log.recordCount(); ++row) {
        if (log.isNullInRecord(row, date)) continue;
        const double time = log.asFloatInRecord(row, date);
        if (!std::isfinite(time)) continue;
        // The amplifier check makes any value outside the int32 range, or NaN, read as 0, which
        // marks the event as applying to every amplifier.
        const double number =
            log.isNullInRecord(row, amplifier) ? 0 : log.asFloatInRecord(row, amplifier);
        events.push_back(
            {log.isNullInRecord(row, machine) ? std::string() : log.asStringInRecord(row, machine),
             number >= INT32_MIN && number <= INT32_MAX ? static_cast<int32_t>(number) : 0,
             {time,
              log.isNullInRecord(row, kind) ? std::string() : log.asStringInRecord(row, kind)}});
    }
    // Stable, so events with the same time keep their table order.
    std::stable_sort(
        events.begin(), events.end(),
        [](const ServiceEvent& a, const ServiceEvent& b) { return a.mark.time < b.mark.time; });
    return events;
}

// With no instrument, events of every instrument are considered. Amplifier-0 events always apply.
// Others apply only when an amplifier is given and matches, so with no amplifier only amplifier-0
// events are returned. The input order is kept.
std::vector<ServiceMark> eventsFor(const std::vector<ServiceEvent>& events,
                                   const std::optional<std::string>& instrument,
                                   std::optional<int32_t> amplifier) {
    std::vector<ServiceMark> marks;
    for (const ServiceEvent& event : events) {
        if (instrument && event.instrument != *instrument) continue;
        if (event.amplifier == 0 || (amplifier && event.amplifier == *amplifier))
            marks.push_back(event.mark);
    }
    return marks;
}

void attachEvents(std::vector<GainSeries>& series, const std::vector<ServiceEvent>& events) {
    // Each series filters by its own instrument, so a series with an empty instrument gets only
    // events whose MachineID is empty. Any events the series already had are replaced.
    for (GainSeries& one : series)
        one.events = eventsFor(events, one.instrument, one.amplifier);
}

}  // namespace varnello
