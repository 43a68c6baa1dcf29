// Calendar dates and wall-clock times: the value type the save store and the prize timers
// keep, its "en-US" text form, and the clock the game reads (which the headless runtime can
// set and move along with its virtual time).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// A proleptic Gregorian date and a wall time to the millisecond, with no time zone attached.
// Arithmetic treats every day as 86400 seconds, as a wall clock without zone rules does.
struct DateTime {
    int year = 1, month = 1, day = 1;          // month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0;      // hour 0-23
    int millisecond = 0;                       // 0-999

    static DateTime Make(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0, int millisecond = 0);  // fields as given, unchecked
    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);  // 0 for a month outside 1-12
    bool IsValid() const;                         // year 1-9999 and every field in range

    // Milliseconds since 1 January 1970 00:00:00 of the same (unzoned) wall clock.
    int64_t ToEpochMilliseconds() const;
    static DateTime FromEpochMilliseconds(int64_t ms);

    DateTime AddSeconds(double seconds) const;     // rounded to the nearest millisecond
    DateTime AddDays(int days) const;
    int DayOfWeek() const;                         // 0 Sunday ... 6 Saturday
};

bool operator==(const DateTime& a, const DateTime& b);
bool operator!=(const DateTime& a, const DateTime& b);
bool operator<(const DateTime& a, const DateTime& b);
bool operator<=(const DateTime& a, const DateTime& b);
bool operator>(const DateTime& a, const DateTime& b);
bool operator>=(const DateTime& a, const DateTime& b);
double operator-(const DateTime& a, const DateTime& b);  // a minus b, in seconds

// "M/d/yyyy h:mm:ss tt", e.g. "1/1/2011 1:00:00 AM"; milliseconds are not written.
std::string FormatEnUs(const DateTime& value);

// Reads "M/d/yyyy h:mm:ss tt", "M/d/yyyy H:mm:ss" (24-hour, no AM/PM) or "M/d/yyyy" alone
// (midnight), with white space allowed around the text and before AM/PM (either case).
// Anything else, an impossible date such as 2/30 included, gives false and leaves out alone.
bool ParseEnUs(std::string_view text, DateTime& out);

// The date and time the game sees. By default the device's local clock; the headless runtime
// pins it with SetOverride and then moves it along with its virtual clock through Advance.
namespace WallClock {
DateTime Now();                 // local wall time (the override when one is set)
DateTime UtcNow();              // UTC; with an override, the override less the device's offset
void SetOverride(const DateTime& localNow);
void ClearOverride();
bool HasOverride();
void Advance(double seconds);   // called by the frame loop; moves only an overridden clock
}  // namespace WallClock

}  // namespace engine
