/*
 * Does calendar and clock arithmetic on two linear scales, a day number for dates and a count of
 * seconds for times of day. A dateTime carries surplus or negative seconds into its day when it is
 * constructed, and its operators build their results through that constructor to get the same
 * carry. The current time comes through one replaceable function pointer, and dateTime::Now takes
 * both halves from a single reading, so that they cannot fall on either side of midnight.
 */
#include <pavona/datetime.h>

namespace {

constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr long kSecondsPerDay = 86400;

// Month m (any integer) as an index 0 to 11, counted cyclically.
int MonthIndex(int m) { return ((m - 1) % 12 + 12) % 12; }

int MonthLength(int year, int month) {
    // The leap day is given to month 2 itself, not to 14 or -10; the callers here pass months
    // already brought into 1 to 12.
    if (month == 2 && IsLeapYear(year)) return 29;
    return kMonthLength[MonthIndex(month)];
}

std::time_t SystemClock() { return std::time(nullptr); }
std::time_t (*clockSource)() = SystemClock;

// One reading of the clock, as local time.
std::tm ReadClock() {
    const std::time_t now = clockSource();
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

date DateOf(const std::tm& t) { return date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday); }
timeOfDay TimeOf(const std::tm& t) { return timeOfDay(t.tm_hour, t.tm_min, t.tm_sec); }

}  // namespace

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

bool IsValidDate(int year, int month, int day) {
    if (year < 0 || year > 9999 || month < 1 || month > 12) return false;
    return day >= 1 && day <= MonthLength(year, month);
}

// A null pointer restores the system clock, so clockSource can be called without a test.
void SetClockSource(std::time_t (*clock)()) { clockSource = clock ? clock : SystemClock; }

date date::Today() { return DateOf(ReadClock()); }

long date::DayNumber() const {
    // A month outside 1 to 12 counts on into the neighbouring years.
    long y = year;
    const int m = MonthIndex(month) + 1;
    // The difference is a multiple of 12, so the division is exact for negative months too: month
    // 14 gives m = 2 and one year more, month 0 gives m = 12 and one year less.
    y += (month - m) / 12;
    long n = kDaysBefore[m - 1] + day + 365 * y + y / 4 - y / 100 + y / 400;
    // The term y / 4 - y / 100 + y / 400 already counts the leap day of year y, which January and
    // February have not reached. So 29 February 2000 is 730544 and 1 March 2000 is 730545.
    if (m <= 2 && IsLeapYear(static_cast<int>(y))) --n;
    return n;
}

// Sunday is 0: for 1 March 2000, (730545 + 6) % 7 is 3, a Wednesday.
int date::Weekday() const { return static_cast<int>((DayNumber() + 6) % 7); }

void date::NextDay() {
    // The month-length test stands for the validity test; unlike it, it also
    // steps correctly through years outside 0 to 9999.
    if (month >= 1 && month <= 12 && day + 1 >= 1 && day + 1 <= MonthLength(year, month)) {
        ++day;
    } else if (month >= 0 && month < 12) {
        ++month;
        day = 1;
    } else {
        ++year;
        month = 1;
        day = 1;
    }
}

void date::PrevDay() {
    if (day > 1) {
        --day;
    } else if (month <= 1 || month > 13) {
        --year;
        month = 12;
        day = 31;
    } else {
        // Month 13 is January of the following year, so its first day steps back to 31 December of
        // this one.
        --month;
        day = MonthLength(year, month);
    }
}

void date::AddDays(int n) {
    const long start = DayNumber();
    // A first estimate in years of 365 and months of 30 days ...
    int y = year + n / 365;
    int m = month + (n % 365) / 30;
    int d = day + (n % 365) % 30;
    // The estimate ignores leap days, which the correction below makes good. For 31 January 2000
    // plus 30 days, month 2 and day 31 become 3 March; that is 32 days on, so two steps back give
    // 1 March.
    while (d > kMonthLength[MonthIndex(m)]) {
        d -= kMonthLength[MonthIndex(m)];
        ++m;
    }
    while (d < 1) {
        --m;
        d += kMonthLength[MonthIndex(m)];
    }
    while (m > 12) {
        m -= 12;
        ++y;
    }
    while (m < 1) {
        m += 12;
        --y;
    }
    // ... then corrected by single days.
    date estimate(y, m, d);
    for (long k = n - (estimate.DayNumber() - start); k != 0; k += k > 0 ? -1 : 1) {
        if (k > 0)
            estimate.NextDay();
        else
            estimate.PrevDay();
    }
    *this = estimate;
}

timeOfDay timeOfDay::Now() { return TimeOf(ReadClock()); }

void timeOfDay::SetSeconds(long n) {
    // Hours are not wrapped at 24: 90000 seconds give hour 25. Division truncates toward zero, so
    // -61 gives 0, -1, -1.
    const long h = n / 3600;
    const long m = (n - h * 3600) / 60;
    hour = static_cast<int>(h);
    minute = static_cast<int>(m);
    second = static_cast<int>(n - h * 3600 - m * 60);
}

timeOfDay timeOfDay::operator+(const timeOfDay& o) const {
    timeOfDay t;
    t.SetSeconds(Seconds() + o.Seconds());
    return t;
}

timeOfDay timeOfDay::operator-(const timeOfDay& o) const {
    timeOfDay t;
    t.SetSeconds(Seconds() - o.Seconds());
    return t;
}

dateTime::dateTime(int y, int mo, int d, int h, int mi, int s) : time(h, mi, s), day(y, mo, d) { Normalize(); }

dateTime::dateTime(const date& d, const timeOfDay& t) : time(t), day(d) { Normalize(); }

dateTime dateTime::Now() {
    const std::tm now = ReadClock();
    return dateTime(DateOf(now), TimeOf(now));
}

void dateTime::Normalize() {
    long s = time.Seconds();
    // Whole days at once: the same as stepping a day at a time.
    if (s >= kSecondsPerDay) {
        const long days = s / kSecondsPerDay;
        day.AddDays(static_cast<int>(days));
        s -= days * kSecondsPerDay;
    } else if (s < 0) {
        // Rounds up, so that the remainder lands in 0 to 86399: -1 second takes one day and leaves
        // 23:59:59, and -86400 takes one day and leaves 0.
        const long days = (-s + kSecondsPerDay - 1) / kSecondsPerDay;
        day.AddDays(static_cast<int>(-days));
        s += days * kSecondsPerDay;
    }
    time.SetSeconds(s);
}

bool dateTime::operator<(const dateTime& o) const {
    // Day numbers are compared instead of fields, so that month 13 of one year equals January of
    // the next.
    if (day.DayNumber() != o.day.DayNumber()) return day.DayNumber() < o.day.DayNumber();
    return time.Seconds() < o.time.Seconds();
}

bool dateTime::operator==(const dateTime& o) const {
    return day.DayNumber() == o.day.DayNumber() && time.Seconds() == o.time.Seconds();
}

dateTime dateTime::operator+(const timeOfDay& t) const { return dateTime(day, time + t); }
dateTime dateTime::operator-(const timeOfDay& t) const { return dateTime(day, time - t); }

dateTime& dateTime::operator+=(const timeOfDay& t) {
    *this = *this + t;
    return *this;
}

dateTime& dateTime::operator-=(const timeOfDay& t) {
    *this = *this - t;
    return *this;
}
