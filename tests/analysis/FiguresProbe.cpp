// Prints the figures of series as JSON, for the comparison with numpy and scipy: each argument
// is a file of (time, gain) pairs of little-endian 64-bit floats in time order; the output is
// one JSON array with an object per file, numbers with 17 significant digits, absent figures
// null. With --outliers first, each object holds instead what the outlier rule works from and
// what it found with the default settings: the steps, the points left out of the step search
// and the outlier flags. With --limits first, each object holds the segments' first points
// and every point's control-limit verdict with the default limits (2 and 3 sigma): verdict
// (0 none, 1 within, 2 warning, 3 action), deviation and scatter in ppm.

#include <charconv>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ControlLimits.h"
#include "analysis/DriftAnalysis.h"
#include "analysis/StepSearch.h"

namespace {

std::string number(double value) {
    char text[40];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17).ptr;
    return std::string(text, end);
}

std::string figure(const std::optional<double>& value) {
    return value ? number(*value) : "null";
}

std::vector<varnello::GainPoint> readPairs(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(std::string("cannot open ") + path);
    std::vector<varnello::GainPoint> points;
    double pair[2];
    while (file.read(reinterpret_cast<char*>(pair), sizeof pair))
        points.push_back({pair[0], pair[1]});
    return points;
}

template <typename List>
std::string jsonList(const List& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(static_cast<std::size_t>(values[i]));
    return text + "]";
}

void printOutlierInputs(const std::vector<varnello::GainPoint>& points) {
    const varnello::DriftSettings settings;
    const varnello::analysis::StepSearch search =
        varnello::analysis::searchSteps(points, settings.outlierK, settings.minimumSegment);
    const varnello::DriftAnalysis analysis = varnello::analyseDrift(points, settings);
    std::cout << "{\"steps\": " << jsonList(search.steps)
              << ", \"left_out\": " << jsonList(search.leftOut)
              << ", \"outlier\": " << jsonList(analysis.outlier) << "}";
}

void printLimitVerdicts(const std::vector<varnello::GainPoint>& points) {
    const varnello::DriftAnalysis analysis =
        varnello::analyseDrift(points, varnello::DriftSettings());
    std::vector<std::size_t> begins;
    for (const varnello::DriftSegment& segment : analysis.segments)
        begins.push_back(segment.begin);
    std::string verdicts, deviations, scatters;
    const std::vector<varnello::CalibrationVerdict> all =
        varnello::verdictsOf(analysis, varnello::ControlLimits());
    for (std::size_t i = 0; i < analysis.points.size(); ++i) {
        const varnello::CalibrationVerdict& v = all[i];
        const char* comma = i > 0 ? ", " : "";
        verdicts += comma + std::to_string(static_cast<int>(v.verdict));
        deviations += comma + number(v.deviationPpm);
        scatters += comma + number(v.scatterPpm);
    }
    std::cout << "{\"segments\": " << jsonList(begins)
              << ", \"outlier\": " << jsonList(analysis.outlier) << ", \"verdict\": [" << verdicts
              << "], \"deviation_ppm\": [" << deviations << "], \"scatter_ppm\": [" << scatters
              << "]}";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        const bool outliers = mode == "--outliers";
        const bool limits = mode == "--limits";
        std::cout << "[";
        for (int a = outliers || limits ? 2 : 1; a < argc; ++a) {
            if (outliers || limits) {
                std::cout << (a > 2 ? ",\n" : "\n");
                if (outliers) {
                    printOutlierInputs(readPairs(argv[a]));
                } else {
                    printLimitVerdicts(readPairs(argv[a]));
                }
                continue;
            }
            const varnello::SeriesFigures f = varnello::seriesFigures(readPairs(argv[a]));
            std::cout << (a > 1 ? ",\n" : "\n") << "{\"n\": " << f.n
                      << ", \"first\": " << number(f.first) << ", \"last\": " << number(f.last)
                      << ", \"mean\": " << number(f.mean) << ", \"sd_ppm\": " << figure(f.sdPpm)
                      << ", \"robust_sd_ppm\": " << figure(f.robustSdPpm)
                      << ", \"slope_ppm_per_year\": " << figure(f.slopePpmPerYear)
                      << ", \"slope_ci95_ppm_per_year\": " << figure(f.slopeCi95PpmPerYear)
                      << ", \"day_to_day_ppm\": " << figure(f.dayToDayPpm)
                      << ", \"max_jump_ppm\": " << figure(f.maxJumpPpm) << "}";
        }
        std::cout << "\n]\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
