// Calendar values without the C library's time conversions: Gregorian dates
// up to the year 9999, times of day that are not wrapped at 24 hours, and a
// date with a time kept normalised against each other.
#pragma once

#include <ctime>

// Divisible by 400, or by 4 and not by 100.
bool IsLeapYear(int year);
// Year 0 to 9999, month 1 to 12, day 1 to the month's length.
bool IsValidDate(int year, int month, int day);

class date {
public:
    date() = default;
    date(int y, int m, int d) : day(d), month(m), year(y) {}

    // The current local date.
    static date Today();

    int GetYear() const { return year; }
    int GetMonth() const { return month; }
    int GetDay() const { return day; }

    // Consecutive days differ by 1; 1 January of year 1 is 366.
    long DayNumber() const;
    // 0 Sunday, 1 Monday, ..., 6 Saturday.
    int Weekday() const;

    void NextDay();
    void PrevDay();
    date& operator++() { NextDay(); return *this; }
    date operator++(int) { date old = *this; NextDay(); return old; }
    date& operator--() { PrevDay(); return *this; }
    date operator--(int) { date old = *this; PrevDay(); return old; }
    // The date whose day number is this one's plus n (n may be negative).
    void AddDays(int n);

    bool operator==(const date&) const = default;

private:
    int day = 1;
    int month = 1;
    int year = 2000;
};

class timeOfDay {
public:
    timeOfDay() = default;
    timeOfDay(int h, int m, int s) : second(s), minute(m), hour(h) { SetSeconds(Seconds()); }

    // The current local time of day.
    static timeOfDay Now();

    long Seconds() const { return hour * 3600L + minute * 60L + second; }
    // Hours are not wrapped; divisions truncate toward zero.
    void SetSeconds(long n);

    int GetHour() const { return hour; }
    int GetMinute() const { return minute; }
    int GetSecond() const { return second; }

    timeOfDay operator+(const timeOfDay& o) const;
    timeOfDay operator-(const timeOfDay& o) const;
    timeOfDay& operator+=(const timeOfDay& o) { SetSeconds(Seconds() + o.Seconds()); return *this; }
    timeOfDay& operator-=(const timeOfDay& o) { SetSeconds(Seconds() - o.Seconds()); return *this; }

private:
    int second = 0;
    int minute = 0;
    int hour = 0;
};

class dateTime {
public:
    dateTime() = default;
    dateTime(int y, int mo, int d, int h, int mi, int s);
    dateTime(const date& d, const timeOfDay& t);

    // The current local date and time from one reading of the clock, so that
    // the two halves cannot straddle midnight.
    static dateTime Now();

    const date& GetDate() const { return day; }
    const timeOfDay& GetTime() const { return time; }

    // The time part into 00:00:00 to 23:59:59, moving the date.
    void Normalize();

    bool operator<(const dateTime& o) const;
    bool operator<=(const dateTime& o) const { return !(o < *this); }
    bool operator>(const dateTime& o) const { return o < *this; }
    bool operator>=(const dateTime& o) const { return !(*this < o); }
    bool operator==(const dateTime& o) const;
    bool operator!=(const dateTime& o) const { return !(*this == o); }

    dateTime operator+(const timeOfDay& t) const;
    dateTime operator-(const timeOfDay& t) const;
    dateTime& operator+=(const timeOfDay& t);
    dateTime& operator-=(const timeOfDay& t);

private:
    timeOfDay time;
    date day;
};

// Where Today and Now read the clock; null restores time(). For tests.
void SetClockSource(std::time_t (*clock)());
