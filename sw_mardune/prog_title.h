// The console's version, its titles (from the edition in force) and small
// text helpers of the start-up.
#pragma once

#include <cstddef>

// Version 2.16.6 of the given build date.
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 16;
inline constexpr int kVersionSub = 6;
inline constexpr const char* kBuildDate = "Feb 12 2004";
// The highest firmware level (minor version) the console supports, in both
// the 1.x and the 2.x series.
inline constexpr int kHighestFirmwareLevel = 42;

// Upper-cases a to z in place; returns text.
char* my_strupr(char* text);

// The effective edition's title, in a buffer of its own.
const char* GetProgName();
// Each formats into buf (capacity bytes, the text cut to it) and returns buf.
char* GetProgTitle(char* buf, std::size_t capacity);
char* GetVersionTitle(char* buf, std::size_t capacity);  // "v2.16.6 - Feb 12 2004"
char* GetVerboseVersionTitle(char* buf, std::size_t capacity);
char* GetVerboseProgTitle(char* buf, std::size_t capacity);  // title " -- " version
template <std::size_t N>
char* GetProgTitle(char (&buf)[N]) { return GetProgTitle(buf, N); }
template <std::size_t N>
char* GetVersionTitle(char (&buf)[N]) { return GetVersionTitle(buf, N); }
template <std::size_t N>
char* GetVerboseVersionTitle(char (&buf)[N]) { return GetVerboseVersionTitle(buf, N); }
template <std::size_t N>
char* GetVerboseProgTitle(char (&buf)[N]) { return GetVerboseProgTitle(buf, N); }

// Decimal digits of value without sign or leading zeros; buf holds 11 bytes.
char* MyLtoa(unsigned value, char* buf);
// -1 for an empty text or one with any character but a digit (and for a
// value beyond the range of long), else the decimal value.
long MyAtol(const char* text);
