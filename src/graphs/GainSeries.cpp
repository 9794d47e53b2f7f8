#include "graphs/GainSeries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "datastore/Table.h"

namespace varnello {

std::vector<GainSeries> readGainSeries(const Table& gain, const GainSeriesFilter& filter) {
    const size_t machine = gain.fieldByName("MachineID");
    const size_t amplifierField = gain.fieldByName("Amplifier");
    const size_t date = gain.fieldByName("GainDateTime");
    const size_t value = gain.fieldByName("GainValue");
    const auto wanted = [&filter](int32_t amplifier) {
        return !filter.amplifiers || std::find(filter.amplifiers->begin(), filter.amplifiers->end(),
                                               amplifier) != filter.amplifiers->end();
    };

    std::map<std::pair<std::string, int32_t>, std::vector<GainPoint>> found;
    struct Recent {
        const std::string* instrument;
        int32_t amplifier;
        std::vector<GainPoint>* points;
    };
    std::array<Recent, 16> recent;
    recent.fill({nullptr, 0, nullptr});
    std::size_t next = 0;
    // The posted records: a row being edited or inserted in a grid is no calibration yet.
    const size_t rows = gain.recordCount();
    for (size_t row = 0; row < rows; ++row) {
        if (gain.isNullInRecord(row, date) || gain.isNullInRecord(row, value)) continue;
        const double time = gain.asFloatInRecord(row, date);
        const double g = gain.asFloatInRecord(row, value);
        if (!std::isfinite(time) || !std::isfinite(g)) continue;
        // Read as the graph update reads it: the integer part, a null as 0.
        const auto amplifier = static_cast<int32_t>(gain.asFloatInRecord(row, amplifierField));
        if (!wanted(amplifier)) continue;
        std::string instrument = gain.asStringInRecord(row, machine);
        if (filter.instrument && instrument != *filter.instrument) continue;
        // Records mostly take turns among a few series: those are looked up among the recent
        // ones before the map.
        std::vector<GainPoint>* points = nullptr;
        for (Recent& r : recent) {
            if (r.points != nullptr && r.amplifier == amplifier && *r.instrument == instrument) {
                points = r.points;
                break;
            }
        }
        if (points == nullptr) {
            const auto entry = found.try_emplace({std::move(instrument), amplifier}).first;
            points = &entry->second;
            recent[next] = {&entry->first.first, amplifier, points};
            next = (next + 1) % recent.size();
        }
        points->push_back({time, g});
    }

    std::vector<GainSeries> series;
    series.reserve(found.size());
    for (auto& [key, points] : found)
        series.push_back({key.first, key.second, std::move(points)});
    return series;
}

}  // namespace varnello
