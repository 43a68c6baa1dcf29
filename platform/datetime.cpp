#include "platform/datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fmt/format.h>

namespace engine {
namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days-from-civil).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The calendar date of a day count since 1970-01-01 (the inverse of DaysFromCivil).
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Floor division, so times before 1970 split into days and milliseconds the right way.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Reads the current system time as milliseconds since the Unix epoch.
int64_t SystemEpochMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Breaks an instant into the device's local wall time.
DateTime LocalFromEpoch(int64_t ms) {
    std::time_t t = std::time_t(FloorDiv(ms, 1000));
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return DateTime::Make(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec, int(ms - FloorDiv(ms, 1000) * 1000));
}

// A cursor over parse input; each reader consumes only on success.
struct Scanner {
    std::string_view s;
    size_t i = 0;

    bool AtEnd() const { return i >= s.size(); }
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    size_t SkipSpaces() {
        size_t start = i;
        while (!AtEnd() && IsSpace(s[i])) ++i;
        return i - start;
    }
    bool Char(char c) {
        if (AtEnd() || s[i] != c) return false;
        ++i;
        return true;
    }
    // Reads between minDigits and maxDigits decimal digits; more digits than that is a failure.
    bool Number(int minDigits, int maxDigits, int& value) {
        size_t j = i;
        int v = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9' && int(j - i) < maxDigits) {
            v = v * 10 + (s[j] - '0');
            ++j;
        }
        int count = int(j - i);
        if (count < minDigits) return false;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') return false;
        value = v;
        i = j;
        return true;
    }
    // Reads "AM" or "PM" in either case; 0 none, 1 AM, 2 PM.
    int Designator() {
        if (s.size() - i < 2) return 0;
        char a = s[i], m = s[i + 1];
        if (m != 'M' && m != 'm') return 0;
        int mark = (a == 'A' || a == 'a') ? 1 : (a == 'P' || a == 'p') ? 2 : 0;
        if (mark) i += 2;
        return mark;
    }
};

// Process-wide override of the wall clock: a pinned local time plus the virtual seconds since.
bool g_overridden = false;
DateTime g_overrideBase;
double g_overrideElapsed = 0.0;

}  // namespace

DateTime DateTime::Make(int year, int month, int day, int hour, int minute, int second,
                        int millisecond) {
    DateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    d.millisecond = millisecond;
    return d;
}

bool DateTime::IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DateTime::DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool DateTime::IsValid() const {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
           minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 && millisecond <= 999;
}

int64_t DateTime::ToEpochMilliseconds() const {
    // A month outside 1-12 rolls into neighbouring years so that unchecked values still order.
    int64_t y = year + FloorDiv(month - 1, 12);
    int m = int(month - 1 - FloorDiv(month - 1, 12) * 12) + 1;
    int64_t days = DaysFromCivil(y, m, 1) + (day - 1);
    return days * kMsPerDay + int64_t(hour) * 3600000 + int64_t(minute) * 60000 +
           int64_t(second) * 1000 + millisecond;
}

DateTime DateTime::FromEpochMilliseconds(int64_t ms) {
    int64_t days = FloorDiv(ms, kMsPerDay);
    int64_t rest = ms - days * kMsPerDay;
    DateTime d;
    CivilFromDays(days, d.year, d.month, d.day);
    d.hour = int(rest / 3600000);
    d.minute = int(rest / 60000 % 60);
    d.second = int(rest / 1000 % 60);
    d.millisecond = int(rest % 1000);
    return d;
}

DateTime DateTime::AddSeconds(double seconds) const {
    if (!std::isfinite(seconds)) return *this;
    // Held to about ten thousand years either way: a 1e30 from a scene setting or an answer
    // moves the date far, in the right direction, and never overflows the milliseconds.
    constexpr double kFarthest = 3.2e11;
    const double held = std::clamp(seconds, -kFarthest, kFarthest);
    return FromEpochMilliseconds(ToEpochMilliseconds() + int64_t(std::llround(held * 1000.0)));
}

DateTime DateTime::AddDays(int days) const {
    return FromEpochMilliseconds(ToEpochMilliseconds() + int64_t(days) * kMsPerDay);
}

int DateTime::DayOfWeek() const {
    // 1 January 1970 was a Thursday.
    int64_t days = FloorDiv(ToEpochMilliseconds(), kMsPerDay);
    return int(((days % 7) + 7 + 4) % 7);
}

bool operator==(const DateTime& a, const DateTime& b) {
    return a.ToEpochMilliseconds() == b.ToEpochMilliseconds();
}
bool operator!=(const DateTime& a, const DateTime& b) { return !(a == b); }
bool operator<(const DateTime& a, const DateTime& b) {
    return a.ToEpochMilliseconds() < b.ToEpochMilliseconds();
}
bool operator<=(const DateTime& a, const DateTime& b) { return !(b < a); }
bool operator>(const DateTime& a, const DateTime& b) { return b < a; }
bool operator>=(const DateTime& a, const DateTime& b) { return !(a < b); }
double operator-(const DateTime& a, const DateTime& b) {
    return double(a.ToEpochMilliseconds() - b.ToEpochMilliseconds()) / 1000.0;
}

std::string FormatEnUs(const DateTime& v) {
    int h12 = v.hour % 12 == 0 ? 12 : v.hour % 12;
    return fmt::format("{}/{}/{:04} {}:{:02}:{:02} {}", v.month, v.day, v.year, h12, v.minute,
                       v.second, v.hour < 12 ? "AM" : "PM");
}

bool ParseEnUs(std::string_view text, DateTime& out) {
    Scanner sc{text};
    sc.SkipSpaces();
    DateTime d;
    if (!sc.Number(1, 2, d.month) || !sc.Char('/') || !sc.Number(1, 2, d.day) || !sc.Char('/') ||
        !sc.Number(4, 4, d.year))
        return false;
    bool hasTime = sc.SkipSpaces() > 0 && !sc.AtEnd();
    if (hasTime) {
        if (!sc.Number(1, 2, d.hour) || !sc.Char(':') || !sc.Number(2, 2, d.minute) ||
            !sc.Char(':') || !sc.Number(2, 2, d.second))
            return false;
        sc.SkipSpaces();
        int mark = sc.Designator();
        if (mark != 0) {
            // A 12-hour clock reads 12 AM as midnight and 12 PM as noon; 13 PM means nothing.
            if (d.hour > 12) return false;
            if (mark == 1 && d.hour == 12) d.hour = 0;
            if (mark == 2 && d.hour < 12) d.hour += 12;
            sc.SkipSpaces();
        }
    }
    if (!sc.AtEnd() || !d.IsValid()) return false;
    out = d;
    return true;
}

namespace WallClock {

DateTime Now() {
    if (g_overridden) return g_overrideBase.AddSeconds(g_overrideElapsed);
    return LocalFromEpoch(SystemEpochMilliseconds());
}

DateTime UtcNow() {
    int64_t nowMs = SystemEpochMilliseconds();
    if (!g_overridden) return DateTime::FromEpochMilliseconds(nowMs);
    // The device's current distance from UTC, read off its own local clock.
    int64_t offset = LocalFromEpoch(nowMs).ToEpochMilliseconds() - nowMs;
    return DateTime::FromEpochMilliseconds(Now().ToEpochMilliseconds() - offset);
}

void SetOverride(const DateTime& localNow) {
    g_overridden = true;
    g_overrideBase = localNow;
    g_overrideElapsed = 0.0;
}

void ClearOverride() {
    g_overridden = false;
    g_overrideElapsed = 0.0;
}

bool HasOverride() { return g_overridden; }

void Advance(double seconds) {
    // Summing the exact virtual seconds and rounding once keeps frame steps from drifting.
    if (g_overridden && std::isfinite(seconds)) g_overrideElapsed += seconds;
}

}  // namespace WallClock
}  // namespace engine
