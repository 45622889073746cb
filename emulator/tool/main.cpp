// rqdxemu: the control program of the emulated controller. It sets up and
// inspects the world behind the driver seam: presets, the clock, the
// request trace, injected events and faults, failing and plugged disks.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rqdx/rqdx_driver.h>
#include <rqdxemu/device.h>

#include "driver/trace.h"
#include "model/changes.h"
#include "model/clock.h"
#include "model/events.h"
#include "model/statistics_load.h"
#include "model/world.h"
#include "presets/builders.h"
#include "presets/presets.h"
#include "store/state_store.h"
#include "tool/controller_settings.h"
#include "tool/disk_settings.h"
#include "tool/firmware_image.h"
#include "tool/enclosure_settings.h"
#include "tool/numbers.h"
#include "tool/show.h"

namespace rqdxemu {

namespace {

// Turns one command line into one operation on the emulator's saved state and ends with an exit
// code: 0 for done, 1 for refused or failed, 2 for wrong arguments. main takes out --state,
// answers help and settles which state file applies; Tool::run finds the command in its table,
// splits the rest into words and options and calls the handler. Handlers that work on the stored
// World do so inside a store transaction, through change if they may alter it and through read if
// not. init replaces the state whole, and presets needs none. Results go to stdout, problems to
// stderr.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Printed by help and after every usage problem. Nothing ties this text to the command table in
// Tool::run, so a command or option changed there has to be changed here by hand as well.
const char kUsageText[] =
    "usage: rqdxemu [--state FILE] COMMAND [ARGUMENTS]\n"
    "  help, -h, --help             this text\n"
    "  init [--preset NAME]         create or overwrite the state from a preset (default: default)\n"
    "  presets                      list the presets\n"
    "  show                         summary of controllers, channels, disks, drives and events\n"
    "  clock [real | set N | advance N]\n"
    "                               real time, or a manual clock at N seconds, or moved on by N\n"
    "  trace on | off | show | clear\n"
    "  inject event [--controller N] [--source S] [--index I] [--number E] [--severity V]\n"
    "               [--application A] [--text TEXT] [--data HEX] [--repeat N]\n"
    "                               --repeat: N distinct events (the text, or else the first\n"
    "                               value, carries the event's number 1 to N)\n"
    "  fail-disk CTL CH TGT         the disk fails; the drive it belongs to loses it\n"
    "  pull CTL CH TGT              the disk is taken out; its drive keeps it as a missing member\n"
    "  plug CTL CH TGT [--capacity SECTORS] [--sector-size BYTES] [--vendor V] [--product P] [--serial S] [--now]\n"
    "                               a disk is put in at a free target or in place of a failed disk;\n"
    "                               with --now the controller sees it at once, else at its next scan\n"
    "  disk CTL CH TGT [--smart N] [--last-status X] [--retries N] [--reassigns N] [--grown N] [--primary N]\n"
    "                               what the disk reports: S.M.A.R.T. state (-1 unknown, 0 good, else\n"
    "                               exceptions), last status, retries, reassigned blocks, defect counts\n"
    "  enclosure CTL CH TGT [--fan I=S] [--supply I=S] [--alarm on|off] [--door locked|unlocked]\n"
    "                               what the intelligent enclosure at CH TGT reports: a fan's or a power\n"
    "                               supply's state, its alarm and its door lock\n"
    "  strict CTL on | off          refuse drive changes while no maintenance lock is held\n"
    "  fibre-not-ready CTL N        the next N Fibre Channel hot-plug preparations answer \"not ready\"\n"
    "  load CTL varying | steady | off | HOST READS WRITES\n"
    "                               the controller's load: a repeating profile, its middle, idle, or\n"
    "                               a host drive's own reads and writes a second (0 0 idles it)\n"
    "  fault add --ioctl CODE [--opcode OP] [--word V] (--errno E | --status S) [--once] [--skip N]\n"
    "                               --opcode: of a command, or the code of an event request (254 clear)\n"
    "                               --word: only commands whose data begins with the u32 V;\n"
    "                               --skip: let N matches through and fail only the next one\n"
    "  fault clear | fault list\n"
    "  set CTL KEY=VALUE ...        change what controller CTL reports of itself:\n"
    "      firmware=MAJOR.MINOR.SUB (version and level), build=N, block-version=N (both blocks),\n"
    "      bus-code=N, board-id=N, channelI-type=scsi|fibre|sata, channelI-bus=N (bus type code),\n"
    "      minimum-update=N (oldest firmware an update may bring), cache-mb=N\n"
    "  log CTL --add N              appends N service messages to the controller's log\n"
    "  firmware-image CTL DIR [--version MAJOR.MINOR[.SUB]] [--build N] [--name NAME] [--bad-checksum]\n"
    "                               writes into DIR an image file that controller CTL takes (default: its\n"
    "                               next minor version, named by its search pattern)\n"
    "The state file is RQDX_DRIVER when it names a file, else --state FILE, else the default.\n";

// Arguments of one command: the plain words and the --options.
struct Args {
    // The positional arguments in their order, without the command itself: "plug 0 1 4 --now"
    // leaves 0, 1 and 4 here.
    std::vector<std::string> words;
    // Keyed by the full name with its dashes. A flag without a value is stored with an empty text,
    // so handlers test for it with count() and not by its value.
    std::map<std::string, std::string> options;
};

// One option a command accepts. takesValue decides whether parseArgs consumes the argument after
// it.
struct OptionSpec {
    const char* name;
    bool takesValue;
};

// Splits raw by the command's own specs, so an option known to another command is still refused
// here. On false, error holds the reason and out may be partly filled; run then drops both after
// printing the usage.
bool parseArgs(const std::vector<std::string>& raw, const std::vector<OptionSpec>& specs, Args& out,
               std::string& error) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string& a = raw[i];
        // Only a leading "--" marks an option, so a word with a single dash, such as -1, counts as
        // a plain word.
        if (a.rfind("--", 0) != 0) {
            out.words.push_back(a);
            continue;
        }
        const OptionSpec* known = nullptr;
        for (const auto& s : specs)
            if (a == s.name) known = &s;
        if (!known) {
            error = "unknown option " + a;
            return false;
        }
        // Checked before the ++i below, which would otherwise read past the end of raw when the
        // option is the last argument.
        if (known->takesValue && i + 1 >= raw.size()) {
            error = a + " needs a value";
            return false;
        }
        // The value is taken as it stands, even when it starts with dashes, so "--smart -1" works.
        // An option given twice keeps its later value.
        out.options[a] = known->takesValue ? raw[++i] : "";
    }
    return true;
}

// Holds the handlers and the one store they share. An instance serves a single command: main
// builds it with the state file already chosen and returns what run returns.
class Tool {
public:
    explicit Tool(std::string stateFile) : stateFile_(std::move(stateFile)) {}

    int run(const std::string& command, const std::vector<std::string>& raw);

private:
    using Handler = int (Tool::*)(const Args&);
    // Ties a command name to the options parseArgs may accept for it and to the member function
    // that carries it out.
    struct CommandSpec {
        const char* name;
        std::vector<OptionSpec> options;
        Handler handler;
    };

    int init(const Args& a);
    int presets(const Args& a);
    int show(const Args& a);
    int clock(const Args& a);
    int trace(const Args& a);
    int inject(const Args& a);
    int failDiskCommand(const Args& a);
    int plug(const Args& a);
    int pull(const Args& a);
    int disk(const Args& a);
    int enclosure(const Args& a);
    // Runs a disk change and, when it was made, says what it did to the disk and its drive.
    int diskChange(std::uint16_t ctl, DeviceRef disk, const std::string& done,
                   const std::function<std::string(World&)>& fn);
    // Shared body of fail-disk and pull, which differ in the text printed and in the model
    // function passed as loss.
    int diskLoss(const Args& a, const char* done, std::string (*loss)(World&, std::uint16_t, DeviceRef, std::int64_t));
    int fault(const Args& a);
    int strict(const Args& a);
    int fibreNotReady(const Args& a);
    int set(const Args& a);
    int load(const Args& a);
    int firmwareImage(const Args& a);
    int log(const Args& a);
    // Runs fn on controller ctl; a world without it refuses the change.
    int changeController(std::uint64_t ctl, const std::function<void(Controller&)>& fn);

    StateStore* store();
    // Runs fn on the state; fn returns the message of a refused change (and
    // leaves the world alone) or an empty text after changing it.
    int change(const std::function<std::string(World&)>& fn);
    int read(const std::function<void(const World&)>& fn);
    int usage(const std::string& problem);
    bool number(const std::string& text, std::uint64_t max, std::uint64_t& out, const char* what);
    bool option(const Args& a, const char* name, std::uint64_t max, std::uint64_t& out);
    bool deviceArgs(const Args& a, std::uint16_t& ctl, std::uint8_t& ch, std::uint8_t& tgt);

    // The path main settled on; it serves both to open the store and to name the file in messages.
    std::string stateFile_;
    // Empty until the first call of store(), so a command that never needs the state never opens
    // it.
    std::shared_ptr<StateStore> store_;
};

// Says why when the state file cannot be used.
StateStore* Tool::store() {
    // Opened on first use and kept for later calls. A failed attempt leaves store_ empty, and the
    // caller gets null after the message has been printed, so it needs to add none of its own.
    if (!store_) store_ = storeFor(stateFile_);
    if (!store_)
        std::fprintf(stderr, "rqdxemu: cannot use %s: %s\n", stateFile_.c_str(), storeProblem(stateFile_, errno).c_str());
    return store_.get();
}

// Returns the exit code 2 so that a handler can write "return usage(...)". deviceArgs returns bool
// instead and drops that code; its callers return kUsage themselves.
int Tool::usage(const std::string& problem) {
    std::fprintf(stderr, "rqdxemu: %s\n%s", problem.c_str(), kUsageText);
    return kUsage;
}

// Parses text as a number from 0 to max. It prints its own message on failure, with what naming
// the argument, so callers just return kUsage. The bounds passed as max are what make the
// narrowing casts in the handlers lossless.
bool Tool::number(const std::string& text, std::uint64_t max, std::uint64_t& out, const char* what) {
    if (parseNumber(text, max, out)) return true;
    std::fprintf(stderr, "rqdxemu: %s must be a number from 0 to %" PRIu64 ", not \"%s\"\n", what, max, text.c_str());
    return false;
}

bool Tool::option(const Args& a, const char* name, std::uint64_t max, std::uint64_t& out) {
    auto it = a.options.find(name);
    // A missing option counts as success and leaves out as it was, so callers put the default into
    // the variable beforehand. False means that the option was given with a bad value.
    return it == a.options.end() || number(it->second, max, out, name);
}

// Runs fn inside one transaction and turns both ways of failing into exit code 1: the store's own
// error, as a nonzero e, and a refusal by fn, as a text. Any output about success is left to the
// caller, which should print it only on kOk.
int Tool::change(const std::function<std::string(World&)>& fn) {
    StateStore* s = store();
    if (!s) return kFailed;
    std::string refused;
    // The result tells the store whether to keep the world: a refusal text makes it false. The
    // text is captured outside the lambda because transact reports only its own errors.
    const int e = s->transact([&](World& w) {
        refused = fn(w);
        return refused.empty();
    });
    if (e != 0) {
        // The store's own message is preferred, as it can say more than the error number; strerror
        // fills in when there is none.
        std::fprintf(stderr, "rqdxemu: %s\n", s->message().empty() ? std::strerror(e) : s->message().c_str());
        return kFailed;
    }
    if (!refused.empty()) {
        std::fprintf(stderr, "rqdxemu: %s\n", refused.c_str());
        return kFailed;
    }
    return kOk;
}

// Like change, but fn sees a const World and the lambda returns false, so nothing is kept. fn has
// no way to refuse; a handler that can fail inside it must carry the problem out in a captured
// variable, as firmwareImage does.
int Tool::read(const std::function<void(const World&)>& fn) {
    StateStore* s = store();
    if (!s) return kFailed;
    const int e = s->transact([&](World& w) {
        fn(w);
        return false;
    });
    if (e != 0) {
        std::fprintf(stderr, "rqdxemu: %s\n", s->message().empty() ? std::strerror(e) : s->message().c_str());
        return kFailed;
    }
    return kOk;
}

int Tool::init(const Args& a) {
    if (!a.words.empty()) return usage("init takes no arguments");
    auto it = a.options.find("--preset");
    const std::string preset = it == a.options.end() ? "default" : it->second;
    // The name is checked before the store is opened, so a misspelt preset leaves an existing
    // state as it was.
    if (!findPreset(preset)) {
        std::fprintf(stderr, "rqdxemu: no preset \"%s\"; rqdxemu presets lists them\n", preset.c_str());
        return kFailed;
    }
    StateStore* s = store();
    if (!s) return kFailed;
    // Replaces the whole state in one go instead of changing it through a transaction, since
    // nothing of the old world is carried over.
    if (s->replace(buildPreset(preset)) != 0) {
        std::fprintf(stderr, "rqdxemu: cannot write %s: %s\n", stateFile_.c_str(),
                     !s->message().empty() ? s->message().c_str() : std::strerror(errno));
        return kFailed;
    }
    std::printf("%s: preset \"%s\"\n", stateFile_.c_str(), preset.c_str());
    return kOk;
}

int Tool::presets(const Args& a) {
    if (!a.words.empty()) return usage("presets takes no arguments");
    for (const PresetInfo& p : presetCatalog()) {
        // The catalog entry does not state the clock mode, so each preset's world is built here
        // just to read it. The user's state file is not involved.
        const bool manual = p.build().clock.mode == ClockMode::manual;
        std::printf("%-10s %s%s\n", p.name, p.summary, manual ? "; on a manual clock (rqdxemu clock advance N)" : "");
    }
    return kOk;
}

int Tool::show(const Args& a) {
    if (!a.words.empty()) return usage("show takes no arguments");
    return read([&](const World& w) { printSummary(stdout, w, stateFile_); });
}

int Tool::clock(const Args& a) {
    const auto& w = a.words;
    // Without a word the command only reports, giving the mode and the current time in seconds,
    // and so goes through read.
    if (w.empty())
        return read(
            [](const World& world) { std::printf("%s %" PRId64 "\n", name(world.clock.mode), clockNow(world)); });
    if (w[0] == "real" && w.size() == 1)
        return change([](World& world) {
            setRealClock(world);
            return std::string();
        });
    std::uint64_t n = 0;
    if ((w[0] == "set" || w[0] == "advance") && w.size() == 2) {
        // Half of INT64_MAX keeps the cast to a signed number non-negative, and leaves room so
        // that one set followed by one advance, each at the limit, add up to INT64_MAX - 1.
        if (!number(w[1], INT64_MAX / 2, n, "the number of seconds")) return kUsage;
        const bool set = w[0] == "set";
        return change([&](World& world) {
            if (set)
                setManualClock(world, static_cast<std::int64_t>(n));
            else
                advanceClock(world, static_cast<std::int64_t>(n));
            return std::string();
        });
    }
    // Reached by an unknown word and also by a wrong count, such as "real 5" or "set" without its
    // number.
    return usage("clock takes real, set N or advance N");
}

int Tool::trace(const Args& a) {
    if (a.words.size() != 1) return usage("trace takes on, off, show or clear");
    const std::string& what = a.words[0];
    // Switching the trace is a change of the world, whereas show and clear below work directly on
    // the trace file whose path the store supplies.
    if (what == "on" || what == "off") {
        const bool on = what == "on";
        return change([on](World& w) {
            w.trace = on;
            return std::string();
        });
    }
    StateStore* s = store();
    if (!s) return kFailed;
    const std::string file = s->paths().trace;
    if (what == "show") {
        // A trace file that cannot be opened reads as empty: the loop ends at once, nothing is
        // printed and the command still succeeds.
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) std::printf("%s\n", line.c_str());
        return kOk;
    }
    if (what == "clear") {
        // Opening with trunc is what empties the file, and it creates the file if there was none.
        // Nothing is written, so the stream's state alone tells whether that worked.
        std::ofstream truncate(file, std::ios::trunc);
        return truncate ? kOk : kFailed;
    }
    return usage("trace takes on, off, show or clear");
}

// Reads pairs of hexadecimal digits and appends the bytes to out. Blanks, colons and commas are
// dropped first and so may stand anywhere: "0A:1B, 2c" becomes 0A1B2c and gives three bytes. An
// odd number of digits fails; an empty text succeeds with no bytes.
bool parseHexBytes(const std::string& text, std::vector<std::uint8_t>& out) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':' && c != ',') digits.push_back(c);
    if (digits.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::uint64_t v = 0;
        // The pair gets a 0x prefix so that parseNumber takes it as hexadecimal; without it, "10"
        // would not be known to mean sixteen. Bytes before a bad pair are already in out by then,
        // so a caller must not use out after false.
        if (!parseNumber("0x" + digits.substr(i, 2), 0xFF, v)) return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

// Injected repeats are distinct events, so that each enters the log of its own rather than
// counting up the one before: the k-th carries k in its text, or else in its first value.
constexpr std::uint64_t kMaxRepeatedEvents = 100000;
// Space that must stay free behind the text for the longest suffix: a blank, the # and the six
// digits of kMaxRepeatedEvents make 8. Raising that limit to seven digits needs a 9 here.
constexpr std::size_t kRepeatSuffixRoom = 8;  // " #100000"

// Takes the event by value and returns the altered copy. inject passes the same base event each
// time, so the third copy of "fan" reads "fan #3" and not "fan #1 #2 #3".
Event repeatedEvent(Event e, std::uint64_t k) {
    if (!e.text.empty())
        e.text += " #" + std::to_string(k);
    else
        putEventValue32(e, eventdata::kValues, static_cast<std::uint32_t>(k));
    return e;
}

int Tool::inject(const Args& a) {
    if (a.words.size() != 1 || a.words[0] != "event") return usage("inject takes event");
    // These are the defaults that option leaves in place. The local number hides the member
    // function of that name here, so the values are parsed through option alone.
    std::uint64_t controller = 0, source = kSourceController, index = kIndexControllerEvents, number = 0;
    std::uint64_t severity = static_cast<std::uint64_t>(Severity::information), application = 0;
    if (!option(a, "--controller", 0xFFFF, controller) || !option(a, "--source", 0xFFFF, source) ||
        !option(a, "--index", 0xFFFF, index) || !option(a, "--number", 0xFFFF, number) ||
        !option(a, "--severity", 0xFFFFFFFF, severity) || !option(a, "--application", 0xFF, application))
        return kUsage;
    std::uint64_t repeat = 1;
    // Read apart from the others because its default is 1 and an explicit 0 has to be turned away:
    // the loop below would raise nothing and yet report success.
    if (!option(a, "--repeat", kMaxRepeatedEvents, repeat)) return kUsage;
    if (repeat == 0) return usage("--repeat must be at least 1");
    Event e;
    const bool hasNumber = a.options.count("--number") > 0;
    // Picks the event's data. Bytes from --data win; otherwise controllerEvent builds them, unless
    // --text came without --number, --controller and --severity. So "--text hello" raises a bare
    // text event, while "--text hello --number 5" has both the built data and the text.
    if (auto it = a.options.find("--data"); it != a.options.end()) {
        if (!parseHexBytes(it->second, e.data.bytes) || e.data.bytes.size() > kEventDataSize)
            return usage("--data takes up to 20 bytes in hexadecimal");
    } else if (hasNumber || !a.options.count("--text") || a.options.count("--controller") ||
               a.options.count("--severity")) {
        e = controllerEvent(static_cast<std::uint16_t>(controller), static_cast<std::uint16_t>(number),
                            static_cast<Severity>(severity));
    }
    if (auto it = a.options.find("--text"); it != a.options.end()) {
        // The comparison is >= because one place of kEventTextSize is kept back, which makes 255
        // the longest text.
        if (it->second.size() >= kEventTextSize) return usage("--text takes at most 255 characters");
        e.text = it->second;
    }
    // Set after the data is chosen, so that the options, or the defaults above, override the
    // source and index controllerEvent may have filled in.
    e.source = static_cast<std::uint16_t>(source);
    e.index = static_cast<std::uint16_t>(index);
    e.application = static_cast<std::uint8_t>(application);
    // Keeps the longest suffix within the text limit. With 255 as the longest text, 255 - 8 leaves
    // 247 characters. The full 8 are reserved even for a small repeat, where " #2" would need just
    // 3.
    if (repeat > 1 && e.text.size() + kRepeatSuffixRoom >= kEventTextSize)
        return usage("--text with --repeat takes at most " + std::to_string(kEventTextSize - 1 - kRepeatSuffixRoom) +
                     " characters");
    std::string raised;
    // All repeats are raised in one transaction and stand or fall together. raised is overwritten
    // on each pass, which is why the message for many events shows the last one.
    const int result = change([&](World& w) {
        for (std::uint64_t k = 1; k <= repeat; ++k)
            raised = describeEvent(raiseEvent(w, repeat > 1 ? repeatedEvent(e, k) : e, clockNow(w)));
        return std::string();
    });
    if (result == kOk && repeat > 1)
        std::printf("%" PRIu64 " events raised, the last: %s\n", repeat, raised.c_str());
    else if (result == kOk)
        std::printf("event raised: %s\n", raised.c_str());
    return result;
}

// Reads the three words that address a device. It has already printed the problem when it returns
// false, and the outputs are set only once all three are good. The limits 0xFFFF and 0xFF match
// the output types.
bool Tool::deviceArgs(const Args& a, std::uint16_t& ctl, std::uint8_t& ch, std::uint8_t& tgt) {
    std::uint64_t c = 0, h = 0, t = 0;
    if (a.words.size() != 3) {
        usage("expected CTL CH TGT");
        return false;
    }
    if (!number(a.words[0], 0xFFFF, c, "CTL") || !number(a.words[1], 0xFF, h, "CH") ||
        !number(a.words[2], 0xFF, t, "TGT"))
        return false;
    ctl = static_cast<std::uint16_t>(c);
    ch = static_cast<std::uint8_t>(h);
    tgt = static_cast<std::uint8_t>(t);
    return true;
}

// What the disk belonged to, as the operator knows it: "logical drive 1, member of array drive 0".
std::string diskRole(const Controller& c, std::uint16_t owner) {
    // Must come first: kNoDrive marks a disk without an owner and is not a drive number to print.
    if (owner == kNoDrive) return "a free disk";
    std::string role = "logical drive " + std::to_string(owner);
    // Goes one level up from the logical drive: array drives first, by members and then by hot
    // fixes, and mirror drives only if no array drive claims it. The first hit ends the search;
    // with none, the logical drive is named alone.
    for (const ArrayDrive& a : c.arrayDrives) {
        if (std::count(a.members.begin(), a.members.end(), owner))
            return role + ", member of array drive " + std::to_string(a.number);
        if (std::count(a.hotFixes.begin(), a.hotFixes.end(), owner))
            return role + ", hot fix of array drive " + std::to_string(a.number);
    }
    for (const MirrorDrive& m : c.mirrorDrives)
        if (std::count(m.components.begin(), m.components.end(), owner))
            return role + ", component of mirror drive " + std::to_string(m.number);
    return role;
}

int Tool::diskChange(std::uint16_t ctl, DeviceRef disk, const std::string& done,
                     const std::function<std::string(World&)>& fn) {
    // Looked up inside the transaction but before fn runs, because fn may take the disk out or cut
    // it off from its drive, and the message is to say what it belonged to. It stays empty when no
    // disk is there, as when plugging into a free target, and then the parentheses are left out.
    std::string role;
    const int result = change([&](World& w) {
        if (const Controller* c = findController(w, ctl))
            if (const PhysicalDevice* d = findDevice(*c, disk)) role = diskRole(*c, d->owner);
        return fn(w);
    });
    // done is read only here, after the change. plug depends on this: it passes a reference to a
    // text that its own function fills in.
    if (result == kOk)
        std::printf("controller %u channel %u target %u: %s%s%s\n", ctl, disk.channel, disk.target, done.c_str(),
                    role.empty() ? "" : " (", role.empty() ? "" : (role + ")").c_str());
    return result;
}

using DiskLoss = std::string (*)(World&, std::uint16_t, DeviceRef, std::int64_t);

int Tool::diskLoss(const Args& a, const char* done, DiskLoss loss) {
    std::uint16_t ctl = 0;
    std::uint8_t ch = 0, tgt = 0;
    if (!deviceArgs(a, ctl, ch, tgt)) return kUsage;
    const DeviceRef disk{ch, tgt, 0};
    // The time comes from the world inside the transaction, so a manual clock set by an earlier
    // command is the one that counts.
    return diskChange(ctl, disk, done, [&](World& w) { return loss(w, ctl, disk, clockNow(w)); });
}

int Tool::failDiskCommand(const Args& a) { return diskLoss(a, "disk failed", failDisk); }

int Tool::pull(const Args& a) { return diskLoss(a, "disk pulled", pullDisk); }

int Tool::plug(const Args& a) {
    std::uint16_t ctl = 0;
    std::uint8_t ch = 0, tgt = 0;
    if (!deviceArgs(a, ctl, ch, tgt)) return kUsage;
    // Defaults for a disk described by no options; the sector size is in bytes and the capacity in
    // sectors.
    std::uint64_t capacity = preset::k36GB, sectorSize = 512;
    if (!option(a, "--capacity", UINT64_MAX, capacity) || !option(a, "--sector-size", 0xFFFFFFFF, sectorSize))
        return kUsage;
    PhysicalDevice d;
    // The disk itself carries just the target; the channel is handed to plugDisk separately.
    d.target = tgt;
    d.capacity = capacity;
    d.sectorSize = static_cast<std::uint32_t>(sectorSize);
    d.vendor = a.options.count("--vendor") ? a.options.at("--vendor") : "KESTREL";
    d.product = a.options.count("--product") ? a.options.at("--product") : "KS3607LW";
    // The default serial is built from the address, so disks at different places get different
    // ones: controller 1, channel 0, target 3 gives HP1-0-3. The longest, HP65535-255-255, has 15
    // characters and fits the limit of 20.
    d.serial = a.options.count("--serial")
                   ? a.options.at("--serial")
                   : "HP" + std::to_string(ctl) + "-" + std::to_string(ch) + "-" + std::to_string(tgt);
    d.revision = "A10";
    if (d.vendor.size() > 8 || d.product.size() > 16 || d.serial.size() > 20)
        return usage("--vendor takes at most 8, --product 16 and --serial 20 characters");
    const bool now = a.options.count("--now") > 0;
    // A failed disk at the target is taken out first; the message, read after the change, says so.
    std::string done;
    return diskChange(ctl, DeviceRef{ch, tgt, 0}, done, [&](World& w) {
        const Controller* c = findController(w, ctl);
        const PhysicalDevice* old = c ? findDevice(*c, DeviceRef{ch, tgt, 0}) : nullptr;
        // Settled before plugDisk runs, since old points into the controller's devices and the
        // failed disk is no longer there to be looked at afterwards.
        done = std::string(old && old->state == DeviceState::failed ? "failed disk taken out, new disk" : "disk") +
               (now ? " plugged in; the controller sees it at once"
                    : " plugged in; the controller sees it when it next scans the target");
        std::string refused = plugDisk(w, ctl, ch, d);
        // As though the controller had scanned the target right after the disk arrived.
        if (refused.empty() && now) applyArrivals(*findController(w, ctl), ch, tgt);
        return refused;
    });
}

int Tool::disk(const Args& a) {
    std::uint16_t ctl = 0;
    std::uint8_t ch = 0, tgt = 0;
    if (!deviceArgs(a, ctl, ch, tgt)) return kUsage;
    DiskSettings settings;
    // Options are parsed before the transaction, so a malformed one is a usage error with exit
    // code 2. What depends on the world, such as whether the disk exists, is left to
    // applyDiskSettings and ends with code 1.
    if (const std::string problem = parseDiskSettings(a.options, settings); !problem.empty()) return usage(problem);
    const DeviceRef ref{ch, tgt, 0};
    return diskChange(ctl, ref, "disk settings changed",
                      [&](World& w) { return applyDiskSettings(w, ctl, ref, settings); });
}

int Tool::enclosure(const Args& a) {
    std::uint16_t ctl = 0;
    std::uint8_t ch = 0, tgt = 0;
    if (!deviceArgs(a, ctl, ch, tgt)) return kUsage;
    EnclosureSettings settings;
    if (const std::string problem = parseEnclosureSettings(a.options, settings); !problem.empty()) return usage(problem);
    // Goes through change directly and not through diskChange, as an enclosure has no owning drive
    // to report.
    const int rc = change([&](World& w) { return applyEnclosureSettings(w, ctl, ch, tgt, settings); });
    if (rc == kOk) std::printf("enclosure at channel %u target %u changed\n", ch, tgt);
    return rc;
}

int Tool::fault(const Args& a) {
    if (a.words.size() != 1) return usage("fault takes add, clear or list");
    if (a.words[0] == "clear")
        return change([](World& w) {
            w.faults.clear();
            return std::string();
        });
    if (a.words[0] == "list")
        return read([](const World& w) {
            for (const Fault& f : w.faults) {
                // Shows "any" for a criterion the fault does not test, which a plain 0 could not
                // express.
                char opcode[16] = "any";
                if (f.matchOpcode) std::snprintf(opcode, sizeof opcode, "0x%" PRIX32, f.opcode);
                char word[16] = "any";
                if (f.matchWord) std::snprintf(word, sizeof word, "0x%08" PRIX32, f.word);
                std::printf("ioctl=0x%04" PRIX32 " opcode=%s errno=%d status=0x%04X once=%d word=%s skip=%" PRIu32 "\n",
                            f.ioctl, opcode, f.error, f.status, f.once, word, f.skip);
            }
        });
    if (a.words[0] != "add") return usage("fault takes add, clear or list");
    Fault f;
    // All start at 0, so the has... tests and count() below are needed to tell an option that was
    // left out from one given as 0.
    std::uint64_t ioctl = 0, opcode = 0, error = 0, status = 0, word = 0, skip = 0;
    if (!a.options.count("--ioctl")) return usage("fault add needs --ioctl CODE");
    if (!option(a, "--ioctl", 0xFFFF, ioctl) || !option(a, "--opcode", 0xFFFFFFFF, opcode) ||
        !option(a, "--errno", 4095, error) || !option(a, "--status", 0xFFFF, status) ||
        !option(a, "--word", 0xFFFFFFFF, word) || !option(a, "--skip", 0xFFFFFFFF, skip))
        return kUsage;
    const bool hasErrno = a.options.count("--errno") > 0, hasStatus = a.options.count("--status") > 0;
    // Equal flags mean both or neither, and a fault needs exactly one way to fail.
    if (hasErrno == hasStatus) return usage("fault add needs either --errno E or --status S");
    // A zero errno or status would stand for no failure at all, so it is refused rather than
    // stored.
    if (hasErrno && error == 0) return usage("--errno must not be 0");
    if (hasStatus && status == 0) return usage("--status must not be 0");
    if (hasStatus && ioctl != rqdx::kIoctlCommand)
        return usage("--status applies to controller commands (0x4A00) only");
    // Command and event requests are the two kinds with a code to compare; for any other ioctl the
    // option would have nothing to match.
    if (a.options.count("--opcode") && ioctl != rqdx::kIoctlCommand && ioctl != rqdx::kIoctlEvent)
        return usage("--opcode applies to controller commands (0x4A00) and event requests (0x4A08, their code) only");
    if (a.options.count("--word") && ioctl != rqdx::kIoctlCommand)
        return usage("--word applies to controller commands (0x4A00) only");
    f.ioctl = static_cast<std::uint32_t>(ioctl);
    // Kept apart from the value because 0 is itself an opcode that can be asked for. matchWord
    // does the same for the word.
    f.matchOpcode = a.options.count("--opcode") > 0;
    f.opcode = static_cast<std::uint32_t>(opcode);
    f.error = static_cast<int>(error);
    f.status = static_cast<std::uint16_t>(status);
    f.matchWord = a.options.count("--word") > 0;
    f.word = static_cast<std::uint32_t>(word);
    f.skip = static_cast<std::uint32_t>(skip);
    // Only the match after the skipped ones fails.
    f.once = a.options.count("--once") > 0 || a.options.count("--skip") > 0;
    return change([&](World& w) {
        w.faults.push_back(f);
        return std::string();
    });
}

// Wraps change for commands that set something on one controller and cannot be refused for any
// other reason than a missing controller. The others, such as set and load, call change themselves
// because they have refusals of their own.
int Tool::changeController(std::uint64_t ctl, const std::function<void(Controller&)>& fn) {
    return change([&](World& w) {
        Controller* c = findController(w, static_cast<std::uint32_t>(ctl));
        if (!c) return "no controller " + std::to_string(ctl);
        fn(*c);
        return std::string();
    });
}

int Tool::strict(const Args& a) {
    std::uint64_t ctl = 0;
    // The on or off word is checked here, so the test for "on" further down can treat anything
    // else as off.
    if (a.words.size() != 2 || (a.words[1] != "on" && a.words[1] != "off")) return usage("strict takes CTL on | off");
    if (!number(a.words[0], 0xFFFF, ctl, "CTL")) return kUsage;
    const bool on = a.words[1] == "on";
    return changeController(ctl, [on](Controller& c) { c.locks.strict = on; });
}

int Tool::fibreNotReady(const Args& a) {
    std::uint64_t ctl = 0, tries = 0;
    if (a.words.size() != 2) return usage("fibre-not-ready takes CTL N");
    if (!number(a.words[0], 0xFFFF, ctl, "CTL") || !number(a.words[1], 0xFFFFFFFF, tries, "N")) return kUsage;
    // Replaces the number of tries still left; it does not add to it, so 0 cancels an earlier
    // setting.
    return changeController(ctl, [tries](Controller& c) { c.hotPlug.fibreNotReady = static_cast<std::uint32_t>(tries); });
}

int Tool::set(const Args& a) {
    std::uint64_t ctl = 0;
    if (a.words.size() < 2) return usage("set takes CTL KEY=VALUE ...");
    if (!number(a.words[0], 0xFFFF, ctl, "CTL")) return kUsage;
    return change([&](World& w) {
        Controller* c = findController(w, static_cast<std::uint32_t>(ctl));
        if (!c) return "no controller " + std::to_string(ctl);
        // Applied to a copy, so that a refused setting changes nothing.
        Controller changed = *c;
        // Starts at 1 because word 0 is the controller. The settings are applied in the order
        // given, each to the result of the one before, and the first problem ends the loop before
        // the copy is stored back.
        for (std::size_t i = 1; i < a.words.size(); ++i) {
            const std::string problem = applyControllerSetting(changed, a.words[i]);
            if (!problem.empty()) return problem;
        }
        *c = std::move(changed);
        return std::string();
    });
}

int Tool::load(const Args& a) {
    std::uint64_t ctl = 0;
    // Two words select a named load and four give a host drive's own rates, so "load 0 5 100 50"
    // sets 100 reads and 50 writes a second on host drive 5. Three words fit neither form.
    if (a.words.size() != 2 && a.words.size() != 4) return usage("load takes CTL varying | steady | off | HOST READS WRITES");
    if (!number(a.words[0], 0xFFFF, ctl, "CTL")) return kUsage;
    std::uint64_t host = 0, reads = 0, writes = 0;
    if (a.words.size() == 4 && (!number(a.words[1], 0xFFFF, host, "HOST") || !number(a.words[2], 0xFFFFFFFF, reads, "READS") ||
                                !number(a.words[3], 0xFFFFFFFF, writes, "WRITES")))
        return kUsage;
    // Checked ahead of the transaction so that a misspelt word is a usage error and not a refusal
    // by the model.
    if (a.words.size() == 2 && a.words[1] != "varying" && a.words[1] != "steady" && a.words[1] != "off")
        return usage("load takes CTL varying | steady | off | HOST READS WRITES");
    return change([&](World& w) {
        Controller* c = findController(w, static_cast<std::uint32_t>(ctl));
        if (!c) return "no controller " + std::to_string(ctl);
        // Both setters get the current time of the same world they change, and their text, empty
        // on success, is passed on as the refusal.
        if (a.words.size() == 2) return setStatisticsLoad(*c, clockNow(w), a.words[1]);
        return setFixedLoad(*c, clockNow(w), static_cast<std::uint16_t>(host), static_cast<std::uint32_t>(reads),
                            static_cast<std::uint32_t>(writes));
    });
}

int Tool::log(const Args& a) {
    std::uint64_t ctl = 0, count = 0;
    if (a.words.size() != 1 || !a.options.count("--add")) return usage("log takes CTL --add N");
    // The count is limited to what the log can keep, as anything above that would be dropped again
    // by the trimming below.
    if (!number(a.words[0], 0xFFFF, ctl, "CTL") || !option(a, "--add", kServiceMessagesKept, count)) return kUsage;
    return change([&](World& w) -> std::string {
        if (ctl >= w.controllers.size()) return "no controller " + std::to_string(ctl);
        auto& log = w.controllers[ctl].serviceMessages;
        for (std::uint64_t i = 0; i < count; ++i) {
            ServiceMessage m;
            m.time = clockNow(w);
            m.source = "Service";
            // Numbered by the length of the log at that moment: with 3 messages present, --add 2
            // writes "Service message 4" and "Service message 5".
            m.text = "Service message " + std::to_string(log.size() + 1);
            log.push_back(std::move(m));
        }
        // Trimmed once after the loop, from the front, so the oldest messages go. With room for K,
        // K - 1 present and 3 added, the first 2 are erased.
        if (log.size() > kServiceMessagesKept)
            log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - kServiceMessagesKept));
        return {};
    });
}

int Tool::firmwareImage(const Args& a) {
    if (a.words.size() != 2) return usage("firmware-image takes CTL DIR");
    std::uint64_t ctl = 0, build = 0x50;
    if (!number(a.words[0], 0xFFFF, ctl, "CTL") || !option(a, "--build", 0xFFFF, build)) return kUsage;
    FirmwareImageRequest request;
    request.directory = a.words[1];
    request.build = static_cast<std::uint32_t>(build);
    if (auto it = a.options.find("--version"); it != a.options.end()) request.version = it->second;
    if (auto it = a.options.find("--name"); it != a.options.end()) request.name = it->second;
    request.badChecksum = a.options.count("--bad-checksum") > 0;
    // Holds the refusal from the start and is overwritten when the controller exists, so a missing
    // one needs no branch of its own. An empty text afterwards means the image was written.
    std::string problem = "no controller " + std::to_string(ctl);
    std::string written;
    // The controller is only consulted, so read is enough: writing an image leaves the state as it
    // was, and the controller does not take the new version by this command.
    const int e = read([&](const World& w) {
        if (ctl < w.controllers.size()) problem = writeFirmwareImage(w.controllers[ctl], request, &written);
    });
    // e is already an exit code and the message has been printed by read, so it is passed on
    // unchanged.
    if (e != kOk) return e;
    if (!problem.empty()) {
        std::fprintf(stderr, "rqdxemu: %s\n", problem.c_str());
        return kFailed;
    }
    std::printf("%s\n", written.c_str());
    return kOk;
}

// Finds the command by its exact name and parses raw with that command's options before the
// handler sees anything. Handlers can therefore rely on every option being a known one with its
// value present, but they check the number of words and the values themselves.
int Tool::run(const std::string& command, const std::vector<std::string>& raw) {
    // The one place where a command is made known. An empty option list means that any --option is
    // refused. The second member of each option is takesValue, so --now, --once and --bad-checksum
    // stand alone.
    const CommandSpec commands[] = {
        {"init", {{"--preset", true}}, &Tool::init},
        {"presets", {}, &Tool::presets},
        {"show", {}, &Tool::show},
        {"clock", {}, &Tool::clock},
        {"trace", {}, &Tool::trace},
        {"inject",
         {{"--controller", true},
          {"--source", true},
          {"--index", true},
          {"--number", true},
          {"--severity", true},
          {"--application", true},
          {"--text", true},
          {"--data", true},
          {"--repeat", true}},
         &Tool::inject},
        {"fail-disk", {}, &Tool::failDiskCommand},
        {"plug",
         {{"--capacity", true},
          {"--sector-size", true},
          {"--vendor", true},
          {"--product", true},
          {"--serial", true},
          {"--now", false}},
         &Tool::plug},
        {"disk",
         {{"--smart", true},
          {"--last-status", true},
          {"--retries", true},
          {"--reassigns", true},
          {"--grown", true},
          {"--primary", true}},
         &Tool::disk},
        {"enclosure", {{"--fan", true}, {"--supply", true}, {"--alarm", true}, {"--door", true}}, &Tool::enclosure},
        {"pull", {}, &Tool::pull},
        {"fault",
         {{"--ioctl", true},
          {"--opcode", true},
          {"--word", true},
          {"--errno", true},
          {"--status", true},
          {"--once", false},
          {"--skip", true}},
         &Tool::fault},
        {"strict", {}, &Tool::strict},
        {"fibre-not-ready", {}, &Tool::fibreNotReady},
        {"set", {}, &Tool::set},
        {"load", {}, &Tool::load},
        {"log", {{"--add", true}}, &Tool::log},
        {"firmware-image", {{"--version", true}, {"--build", true}, {"--name", true}, {"--bad-checksum", false}},
         &Tool::firmwareImage},
    };
    for (const auto& c : commands) {
        if (command != c.name) continue;
        Args args;
        std::string problem;
        if (!parseArgs(raw, c.options, args, problem)) return usage(problem);
        // The table holds pointers to member functions, which need this object and the ->* form to
        // be called.
        return (this->*c.handler)(args);
    }
    return usage("unknown command \"" + command + "\"");
}

}  // namespace

}  // namespace rqdxemu

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string stateOption;
    // --state may stand anywhere, also after the command, and is removed with its value before the
    // command is read: "show --state f" leaves just "show". The search stops at the first one, so
    // a second reaches parseArgs and is refused as unknown.
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--state") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "rqdxemu: --state needs a file\n%s", rqdxemu::kUsageText);
                return rqdxemu::kUsage;
            }
            stateOption = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            break;
        }
    // Answered before the environment is looked at, so help works with any RQDX_DRIVER. Asked-for
    // help goes to stdout with code 0; a call without arguments is a mistake and gets the same
    // text on stderr with code 2.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        std::fputs(rqdxemu::kUsageText, args.empty() ? stderr : stdout);
        return args.empty() ? rqdxemu::kUsage : rqdxemu::kOk;
    }
    const char* setting = std::getenv("RQDX_DRIVER");
    // presets is let through because it only lists the catalog and never opens a state.
    if (setting && std::strcmp(setting, "real") == 0 && args[0] != "presets") {
        std::fprintf(stderr,
                     "rqdxemu: RQDX_DRIVER=real selects the real driver node; the emulator has nothing to control\n");
        return rqdxemu::kFailed;
    }
    // RQDX_DRIVER comes before --state and an empty value counts as unset. The value "real" gets
    // this far only with presets, and the test keeps it from being taken for a file name.
    std::string stateFile = setting && *setting && std::strcmp(setting, "real") != 0 ? setting
                            : !stateOption.empty()                                   ? stateOption
                                                                                     : rqdxemu::defaultStateFile();
    rqdxemu::Tool tool(stateFile);
    const std::string command = args[0];
    // run expects the arguments without the command, so it is copied out first and then removed.
    args.erase(args.begin());
    return tool.run(command, args);
}
