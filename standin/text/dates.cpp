// Dates as text, in English and in the long form whichever is asked for.
#include "host/dates.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "standin/core/services.h"

namespace kv::standin {
namespace {

namespace chrono = std::chrono;

// Day zero of all the second counts here; earlier times are negative.
constexpr chrono::sys_days kEpoch = chrono::year{1904} / 1 / 1;
constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

void DateToSeconds(const DateTimeRecord& date, int64_t* seconds) {
  // Whole days are counted by the calendar, then the time of day is added. 2 January 1904 at
  // 01:00:00 gives 86400 + 3600 = 90000.
  const chrono::sys_days day = chrono::year{date.year} / date.month / date.day;
  *seconds = (day - kEpoch).count() * kSecondsPerDay + (date.hour * 60 + date.minute) * 60 + date.second;
}

void DateToText(const int64_t& seconds, int16_t, PString* text) {
  constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
  // Rounding down, not toward zero, puts times before the epoch on the right day: -1 falls on 31
  // December 1903.
  const chrono::year_month_day date(kEpoch + chrono::floor<chrono::days>(chrono::seconds(seconds)));
  *text = PString(std::to_string(unsigned{date.day()}) + " " + kMonths[unsigned{date.month()} - 1] + " " +
                  std::to_string(int{date.year()}));
}

void TimeToText(const int64_t& seconds, int16_t, PString* text) {
  // The remainder of a negative number is negative in C++, so a day is added and the remainder
  // taken again: -1 becomes 86399, shown as 23:59:59.
  const auto inDay = static_cast<int>((seconds % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay);
  char characters[40];
  std::snprintf(characters, sizeof characters, "%02d:%02d:%02d", inDay / 3600, inDay / 60 % 60, inDay % 60);
  *text = PString(characters);
}

const Services kServices{
    Serve(HostConvertDateToSeconds, DateToSeconds),
    Serve(HostDateToPString, DateToText),
    Serve(HostTimeToPString, TimeToText),
};

}  // namespace
}  // namespace kv::standin
