// Start-up and end of the daemon; the main loop is server_loop.cpp.
#include "server.h"

#include "log_linux.h"
#include "validate.h"
#include "zordconf.h"

#include <krxlib/krxcontroller.h>
#include <krxlib/krxdriver.h>
#include <krxlib/krxdriverport.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The write end of the start-up pipe, held by the detached child until it reports.
int g_startupPipe = -1;

[[noreturn]] void awaitChildAndExit(int readEnd, pid_t child) {
    unsigned char status = 0;
    ssize_t got;
    do {
        got = ::read(readEnd, &status, 1);
    } while (got == -1 && errno == EINTR);
    if (got == 1) ::_exit(status);
    // The child ended (or closed the pipe) without a report: its own exit status tells.
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) == -1)
        if (errno != EINTR) ::_exit(1);
    ::_exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1);
}

void detachStandardStreams() {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null == -1) return;
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
}

void ignoreSignal(int) {}

int installSignalHandlers() {
    struct sigaction action{};
    action.sa_handler = sigterm_handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait must return so that the loop sees the finish flag.
    if (::sigaction(SIGINT, &action, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0) return -1;
    // A peer that went away costs a failed write, never the daemon's life.
    // Caught rather than ignored, so that the commands the daemon starts get
    // the default disposition back when they are executed.
    struct sigaction pipe{};
    pipe.sa_handler = ignoreSignal;
    pipe.sa_flags = SA_RESTART;
    sigemptyset(&pipe.sa_mask);
    if (::sigaction(SIGPIPE, &pipe, nullptr) != 0) return -1;
    return 0;
}

// Counts and identifies the controllers; logs what it finds.
int checkControllers() {
    std::uint16_t count = 0;
    if (krxGetControllerCount(&count) != 0) count = 0;
    if (count == 0) {
        logerror(1, "%u controller(s) found.", 0u);
        return -1;
    }
    loginfo(2, "%u controller(s) found.", static_cast<unsigned>(count));
    namespace info = rqdx::controllerinfo;
    for (std::uint16_t c = 0; c < count; ++c) {
        std::uint8_t record[info::kSize] = {};
        if (krxGetControllerInfo(c, record) != 0) {
            logerror(1, "Could not connect to controller %u", static_cast<unsigned>(c));
            return -1;
        }
        // The controller's name need not be terminated inside its field.
        const int nameLength = static_cast<int>(le::textLength(record, info::kTypeName, info::kTypeNameSize));
        const std::uint32_t firmware = le::get32(record, info::kFirmwareVersion);
        loginfo(3, "%.*s, FW version %d.%02d.%02d", nameLength,
                reinterpret_cast<const char*>(record + info::kTypeName), static_cast<int>(firmware >> 24),
                static_cast<int>((firmware >> 16) & 0xFF), static_cast<int>(firmware & 0xFF));
    }
    return 0;
}

// What the library could not open, and the system's reason.
void printOpenReason() {
    const int error = krxSystemError(krxGetOpenStatus());
    if (error != 0)
        std::fprintf(stderr, "Reason: cannot open %s: %s.\n", krxDriverLocation(), std::strerror(error));
    else
        std::fprintf(stderr, "Reason: cannot open %s (status 0x%08X).\n", krxDriverLocation(),
                     static_cast<unsigned>(krxGetOpenStatus()));
}

}  // namespace

int server_detach() {
    std::fflush(nullptr);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == -1) return -1;
    const pid_t child = ::fork();
    if (child == -1) {
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    if (child > 0) {
        ::close(ends[1]);
        awaitChildAndExit(ends[0], child);
    }
    ::close(ends[0]);
    g_startupPipe = ends[1];
    if (::setsid() == -1) return -1;
    return 0;
}

void server_startup_done(int status) {
    if (g_startupPipe == -1) return;
    const unsigned char byte = static_cast<unsigned char>(status);
    ssize_t put;
    do {
        put = ::write(g_startupPipe, &byte, 1);
    } while (put == -1 && errno == EINTR);
    ::close(g_startupPipe);
    g_startupPipe = -1;
    if (status == 0) detachStandardStreams();
}

int server_init() {
    if (installSignalHandlers() != 0) {
        std::fprintf(stderr, "Error: cannot install the signal handlers.\n");
        return -1;
    }
    tcpip_clear_connection(&connServer);
    if (krxOpen(0) == -1) {
        std::fprintf(stderr, "Error: cannot initialize Zor controller library.\n");
        printOpenReason();
        return -1;
    }
    std::uint16_t version = 0;
    if (krxGetDriverVersion(0, &version) != 0) {
        std::fprintf(stderr, "Could not connect to driver!\n");
        std::fprintf(stderr, "Reason may be: driver not installed or driver incompatibility.\n");
        krxClose();
        return -1;
    }
    if (tcpip_init() != 0 || validate_init() != 0) {
        std::fprintf(stderr, "Error: %s\n", tcpip_get_error());
        krxClose();
        return -1;
    }
    logopen();
    loginfo(1, "Startup.");
    loginfo(3, "Driver version %d.%02d", version >> 8, version & 0xFF);
    if (checkControllers() != 0) {
        logclose();
        krxClose();
        return -1;
    }
    return 0;
}

void server_cleanup() {
    loginfo(1, "Shutdown.");
    logclose();
    validate_cleanup();
    tcpip_cleanup();
    cnffile_free_lists();
    krxClose();
}

void wait_millisec(int ms) {
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}
