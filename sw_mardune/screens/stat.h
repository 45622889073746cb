// The statistics menu of the main menu: the live statistics windows of a
// controller and the two settings they all use, the sample rate and
// whether samples are logged to a file.
#pragma once

#include "menu_records.h"

class CController;
class CStatWindow;

// Tenths of a second between two samples; 20 at program start.
extern int nSampleRate;
// 1: every statistics window writes a log file; 0 at program start.
extern int bLogging;
// The statistics window that runs, null between windows.
extern CStatWindow* pStatWin;
// The sample-rate question.
extern InputDef MenuSampleRate;

// The menu loop: 1 when the menu ran, 0 when it could not be set up.
int ViewStatistics(CController* controller);
// The sample-rate dialog, in seconds (up to 10) or, in administrator mode,
// in tenths (up to 100); nSampleRate keeps tenths either way.
void SetSampleRate();
void SetLoggingOnOff();

// The rate a typed text gives, from 1 to maximum, or 0 when the text is no
// number in that range.
int ParseSampleRate(const char* text, int maximum);
