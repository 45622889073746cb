// The external command run on each controller event: the configured line
// with the event's details expanded, run through the shell in a child
// process under the execution user, at most ten at a time.
#pragma once

#include <krxlib/krxevent.h>

#include <cstddef>

inline constexpr int kMaxChildren = 10;
inline constexpr std::size_t kCommandLineSize = 2048;  // characters, the terminator not counted
inline constexpr std::size_t kExecHostNameSize = 81;   // 80 characters
inline constexpr int kChildStartWaitMs = 100;
inline constexpr std::size_t kTimeTextLength = 24;     // ctime without its newline

// Reads the host name, looks up the execution user and installs the
// SIGCHLD handler. An unknown user switches the command off (logged). 0, or
// -1 when the handler cannot be installed.
int execute_init();
// Runs the command for the event in a child: 0, or -1 after its log line.
int execute_command(const krxEventRecord& event);
// Reports children still running (-1, the handler stays for them), else
// restores the SIGCHLD disposition found at execute_init.
int execute_cleanup();

// The outside texts an expansion quotes.
struct execute_texts {
    const char* event;  // the event text
    const char* host;   // the host name
    const char* time;   // the time as ctime gives it
};

// Expands a command template into out (size bytes, terminator included):
// %% a percent sign, %C the controller and %I or %N the event number in
// decimal, %S the severity name, %E, %H and %T the texts as single-quoted
// shell words without control characters; a % before anything else stays as
// it is. The length of the line, or -1 when it does not fit whole (out then
// holds an empty text).
int execute_expand(const char* line, const krxEventRecord& event, const execute_texts& texts, char* out,
                   std::size_t size);

// The number of children running now.
int execute_running();
