#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnello {

// Days since 30 December 1899 00:00 as a double: the whole part is the day, the fraction the
// time of day. Before the origin the day is negative and the fraction still counts forward
// from midnight in absolute value (-1.25 is 29 December 1899 06:00).
using DateTimeValue = double;

constexpr int64_t kMillisecondsPerDay = 86'400'000;

struct CivilDate {
    int year = 1899;
    int month = 12;
    int day = 30;
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct CivilDateTime {
    CivilDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);
bool isValidDate(int year, int month, int day);

// Days from 30 December 1899 to a date of the proleptic Gregorian calendar; no checks.
int64_t daysFromCivil(int year, int month, int day);
CivilDate civilFromDays(int64_t days);

// The encoding of a calendar date: years 1 to 9999 and real month days only.
std::optional<DateTimeValue> tryEncodeDate(int year, int month, int day);
// As tryEncodeDate, failing with "Invalid argument to date encode".
DateTimeValue encodeDate(int year, int month, int day);

// A value kept to the millisecond: times 86,400,000, rounded to the nearest whole number,
// halves to even. Fails on values that are not finite or lie far outside the calendar.
int64_t toMilliseconds(DateTimeValue value);
inline DateTimeValue fromMilliseconds(int64_t ms) {
    return static_cast<double>(ms) / static_cast<double>(kMillisecondsPerDay);
}

// Joins a day number and a time of day (milliseconds from midnight) the way the
// value convention above wants it.
int64_t joinDayAndTime(int64_t day, int64_t msOfDay);

// The calendar date and time of a millisecond value (day truncated toward zero, time of day
// from the absolute remainder, as in the value convention).
CivilDateTime civilFromMilliseconds(int64_t ms);

// YYYY-MM-DDTHH:MM:SS.mmm
std::string formatIsoMilliseconds(int64_t ms);

}  // namespace varnello
