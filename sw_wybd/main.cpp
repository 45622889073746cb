// wybd: the remote configuration daemon.
#include "cmdline_zor.h"
#include "execute_forked.h"
#include "server.h"
#include "trap_zor.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

#include <cstdio>

namespace {

// Checks the command line and the configuration in the caller's process, then forks and serves
// from the child. Errors found before the fork go straight to standard error and the exit status;
// later start-up failures reach the waiting parent through server_startup_done. Start-up steps run
// in a fixed order, and a failing one undoes those that succeeded before it.
constexpr const char kProgram[] = "wybd";

// Everything after the fork; the result is the exit status.
int runDetached() {
    if (server_init() != 0) return 1;
    if (execute_init() != 0) {
        server_cleanup();
        return 1;
    }
    if (bTraps && trap_init() != 0) {
        execute_cleanup();
        server_cleanup();
        return 1;
    }
    server_main();
    execute_cleanup();
    trap_cleanup();
    // Last, because it closes the log and the access library.
    server_cleanup();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    cmdline_options options;
    const int parsed = cmdline_parser(argc, argv, &options, stdout, stderr);
    if (parsed != kCmdlineRun) return parsed;
    iLogLevel = options.log_level;
    iInterval = options.interval;
    le::putText(strConfigFile, 0, sizeof strConfigFile, options.config_file);

    cnffile_reset();
    int line = 0;
    char error[256];
    if (cnffile_parser(&line, error, sizeof error) != 0) {
        std::fprintf(stderr, "%s: Parse error in '%s', line %d: %s. Aborting.\n", kProgram, strConfigFile, line,
                     error);
        return 1;
    }
    if (cnffile_nothing_to_do()) {
        std::fprintf(stderr,
                     "\n%s: No users, groups, SNMP trap targets or external commands are configured\n      in %s. "
                     "%s exits, because there is nothing to do.\n      Please edit %s to make it work.\n",
                     kProgram, strConfigFile, kProgram, strConfigFile);
        return 1;
    }

    if (server_detach() != 0) return -1;
    const int status = runDetached();
    // Only the first report counts, so this one matters when none was sent, as after a failed
    // execute_init: the parent then exits with 1.
    server_startup_done(status);
    return status;
}
