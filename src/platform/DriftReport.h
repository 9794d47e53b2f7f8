#pragma once

#include <string>

#include "report/DriftReportRequest.h"

namespace varnello {

// Whether the paper of a locale's region (a name as "en_US.UTF-8") is US Letter: the United
// States and Canada and the other regions of the Americas and the Philippines that use it.
bool letterRegion(const std::string& localeName);

// The locale that decides the paper: LC_ALL, else LC_PAPER, else LANG, as the C library picks
// its paper size.
std::string paperLocaleName();

// Writes the report as a PDF file of landscape pages: page 1 names the instrument, the period,
// the date made and the program's version, with one table row per series (its figures as the
// stats command prints them for people, its steps, the events in the period where a service
// log was given, the latest control-limit verdict and the calibrations beyond the action
// limit); then one page per series with its ppm chart (deviations from its first calibration
// in the period, with steps, outliers, events and limit colours), its steps, its segments and
// its events. Without a series, page 1 says that no calibration lies in the period. Text is
// real text with the fonts embedded. The file is replaced as a whole; when it cannot be
// created nothing is written and the error is "Cannot create file %s". Without a date made,
// the report is made today.
void writeDriftReport(const DriftReportRequest& request, const std::string& file);

}  // namespace varnello
