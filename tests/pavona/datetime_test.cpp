/*
 * Checks the calendar and clock types of pavona/datetime.h, from day arithmetic up to reading the
 * current time. The date tests tie two views of a date together: the year, month and day fields,
 * and a running day number that must move by exactly the days added. The time tests show that a
 * plain time of day is normalised without wrapping at 24 hours, while a combined date and time
 * carries whole days into its date. The last test swaps in a fake clock through a global hook and
 * has to take it out again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <pavona/datetime.h>

namespace {

void ExpectDate(const date& d, int y, int m, int day) {
    EXPECT_EQ(d.GetYear(), y);
    EXPECT_EQ(d.GetMonth(), m);
    EXPECT_EQ(d.GetDay(), day);
}

}  // namespace

TEST(Dates, LeapYearsAndValidity) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2004));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2001));
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    EXPECT_FALSE(IsValidDate(2001, 2, 29));
    // Years 0 to 9999 are accepted, so both ends of that range are probed from outside as well as
    // year 0 from inside.
    EXPECT_FALSE(IsValidDate(10000, 1, 1));
    EXPECT_FALSE(IsValidDate(-1, 1, 1));
    EXPECT_TRUE(IsValidDate(0, 1, 1));
    EXPECT_FALSE(IsValidDate(2001, 13, 1));
    EXPECT_FALSE(IsValidDate(2001, 4, 31));
    EXPECT_FALSE(IsValidDate(2001, 4, 0));
}

TEST(Dates, DayNumbersAndWeekdays) {
    // Year 0 is a leap year by the Gregorian rule and takes the 366 numbers 0 to 365, so year 1
    // begins at 366.
    EXPECT_EQ(date(1, 1, 1).DayNumber(), 366);
    EXPECT_EQ(date(2004, 2, 12).Weekday(), 4);  // a Thursday
    EXPECT_EQ(date(2000, 1, 1).Weekday(), 6);   // a Saturday
    EXPECT_EQ(date(2000, 3, 1).DayNumber(), date(2000, 2, 29).DayNumber() + 1);
    EXPECT_EQ(date(2001, 1, 1).DayNumber() - date(2000, 1, 1).DayNumber(), 366);
    // Months outside 1 to 12 count on into the neighbouring years.
    EXPECT_EQ(date(2000, 13, 1).DayNumber(), date(2001, 1, 1).DayNumber());
    EXPECT_EQ(date(2000, 0, 1).DayNumber(), date(1999, 12, 1).DayNumber());
    // Month 1 is January 2000 and -11 is twelve months lower, so it lands in January 1999.
    EXPECT_EQ(date(2000, -11, 5).DayNumber(), date(1999, 1, 5).DayNumber());
}

TEST(Dates, NextAndPreviousDay) {
    const struct {
        // Each row is a day and its successor, checked in both directions. The last row steps into
        // year 10000, which IsValidDate rejects: NextDay does not stop at the valid range.
        int y, m, d, ny, nm, nd;
    } next[] = {{2000, 2, 28, 2000, 2, 29}, {1900, 2, 28, 1900, 3, 1}, {1999, 12, 31, 2000, 1, 1},
                {2004, 4, 30, 2004, 5, 1},  {2004, 2, 29, 2004, 3, 1}, {9999, 12, 31, 10000, 1, 1}};
    for (const auto& c : next) {
        date d(c.y, c.m, c.d);
        d.NextDay();
        ExpectDate(d, c.ny, c.nm, c.nd);
        d.PrevDay();
        ExpectDate(d, c.y, c.m, c.d);
    }
    date d(2004, 3, 1);
    // The postfix form hands back the date before the step, so the day is still 1 while d itself
    // has moved to 29 February.
    EXPECT_EQ((d--).GetDay(), 1);
    ExpectDate(d, 2004, 2, 29);
    ExpectDate(++d, 2004, 3, 1);
    ExpectDate(--d, 2004, 2, 29);
    date j(2000, 1, 1);
    j.PrevDay();
    ExpectDate(j, 1999, 12, 31);
}

TEST(Dates, AddDaysTable) {
    const struct {
        // Start date, offset, expected date. For example 2004-03-15 less 400 days: 366 days back
        // is 2003-03-15, because 29 February 2004 lies between, and 34 more give 2003-02-09.
        int y, m, d, n, ry, rm, rd;
    } cases[] = {
        {2000, 1, 1, 366, 2001, 1, 1},    {2001, 3, 1, -1, 2001, 2, 28},   {2000, 3, 1, -1, 2000, 2, 29},
        {2000, 1, 31, 30, 2000, 3, 1},    {2000, 1, 31, -31, 1999, 12, 31}, {2004, 3, 15, -400, 2003, 2, 9},
        {2000, 1, 1, -365, 1999, 1, 1},   {2000, 12, 31, 1, 2001, 1, 1},   {1999, 1, 10, -40, 1998, 12, 1},
        {2000, 5, 20, 0, 2000, 5, 20},    {1970, 1, 1, 10957, 2000, 1, 1}, {2000, 1, 1, -10957, 1970, 1, 1},
    };
    for (const auto& c : cases) {
        date d(c.y, c.m, c.d);
        const long before = d.DayNumber();
        d.AddDays(c.n);
        // ExpectDate reports failures at its own lines, so the trace is what names the failing
        // row.
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d << " + " << c.n);
        ExpectDate(d, c.ry, c.rm, c.rd);
        EXPECT_EQ(d.DayNumber(), before + c.n);
    }
}

TEST(Dates, AddDaysLandsOnTheDayNumberForMixedSteps) {
    // Many starting days and offsets, negative ones among them: the result
    // is always a valid date exactly n days away.
    std::srand(7);
    for (int i = 0; i < 2000; ++i) {
        // Days stop at 28 so that every month can hold them. The order of the three draws is up to
        // the compiler, but the checks hold for whatever date results.
        date d(1600 + std::rand() % 800, 1 + std::rand() % 12, 1 + std::rand() % 28);
        // Offsets reach 100000 days, about 274 years, which keeps results from years 1600 to 2399
        // well inside 0 to 9999.
        const int n = std::rand() % 200001 - 100000;
        const long before = d.DayNumber();
        d.AddDays(n);
        ASSERT_TRUE(IsValidDate(d.GetYear(), d.GetMonth(), d.GetDay())) << n;
        ASSERT_EQ(d.DayNumber(), before + n) << n;
    }
}

TEST(Times, NormalisedButNotWrapped) {
    const timeOfDay t(0, 90, 0);
    EXPECT_EQ(t.GetHour(), 1);
    EXPECT_EQ(t.GetMinute(), 30);
    EXPECT_EQ(t.GetSecond(), 0);
    const timeOfDay day(25, 0, 0);
    EXPECT_EQ(day.GetHour(), 25);
    EXPECT_EQ(day.Seconds(), 90000);
    const timeOfDay sum = timeOfDay(1, 59, 59) + timeOfDay(0, 0, 2);
    EXPECT_EQ(sum.GetHour(), 2);
    EXPECT_EQ(sum.GetMinute(), 0);
    EXPECT_EQ(sum.GetSecond(), 1);
    timeOfDay diff(0, 0, 30);
    diff -= timeOfDay(0, 1, 0);
    EXPECT_EQ(diff.Seconds(), -30);
    // A negative time keeps its sign in its fields: 30 - 60 is -30 seconds, not 30 seconds of an
    // earlier minute.
    EXPECT_EQ(diff.GetSecond(), -30);
}

TEST(Times, DateTimeNormalizesAcrossDays) {
    const dateTime a(2004, 2, 28, 25, 0, 0);
    ExpectDate(a.GetDate(), 2004, 2, 29);
    EXPECT_EQ(a.GetTime().Seconds(), 3600);
    const dateTime b = dateTime(2000, 1, 1, 1, 0, 0) - timeOfDay(2, 0, 0);
    ExpectDate(b.GetDate(), 1999, 12, 31);
    EXPECT_EQ(b.GetTime().GetHour(), 23);
    // -48 hours and -1 second make -172801 seconds. Rounding down gives -3 days, and 259200 -
    // 172801 leaves 86399 seconds, so the time part stays within 0 to 86399.
    const dateTime c(2000, 3, 1, -48, 0, -1);  // two days and a second back
    ExpectDate(c.GetDate(), 2000, 2, 27);
    EXPECT_EQ(c.GetTime().Seconds(), 86399);
    dateTime d(2000, 12, 31, 23, 0, 0);
    d += timeOfDay(49, 0, 0);
    ExpectDate(d.GetDate(), 2001, 1, 3);
    EXPECT_EQ(d.GetTime().GetHour(), 0);
}

TEST(Times, DateTimeComparisons) {
    const dateTime a(2004, 1, 1, 12, 0, 0), b(2004, 1, 2, 12, 0, 0), c(2004, 1, 2, 13, 0, 0);
    EXPECT_FALSE(a == b);  // equal times of day on different days
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_TRUE(c > a);
    EXPECT_TRUE(b <= b);
    EXPECT_TRUE(b >= a);
    // 36 hours on 1 January normalise to noon on 2 January, so equality is judged after the carry.
    EXPECT_TRUE(dateTime(2004, 1, 1, 36, 0, 0) == b);
}

namespace {
int clockReads = 0;
std::time_t clockValue = 0;
std::time_t FakeClock() {
    ++clockReads;
    // Every reading is a second later: a second reading would straddle the
    // midnight the first one was just before.
    return clockValue++;
}
}  // namespace

TEST(Times, NowReadsTheClockOnce) {
    // The expected fields are UTC, so the zone is pinned before the first conversion to local
    // time.
    setenv("TZ", "UTC", 1);
    tzset();
    clockValue = 946684799;  // 1999-12-31 23:59:59 UTC
    clockReads = 0;
    SetClockSource(FakeClock);
    const dateTime now = dateTime::Now();
    EXPECT_EQ(clockReads, 1);
    ExpectDate(now.GetDate(), 1999, 12, 31);
    EXPECT_EQ(now.GetTime().Seconds(), 86399);
    // The second reading is 946684800, midnight itself, and the third below is one second past it.
    ExpectDate(date::Today(), 2000, 1, 1);
    EXPECT_EQ(timeOfDay::Now().Seconds(), 1);
    EXPECT_EQ(clockReads, 3);
    // The hook outlives the test, so it must be cleared. The fake clock would still say 2000, and
    // the year check below would then fail.
    SetClockSource(nullptr);
    const date today = date::Today();
    EXPECT_TRUE(IsValidDate(today.GetYear(), today.GetMonth(), today.GetDay()));
    EXPECT_GE(today.GetYear(), 2024);
}
