/*
 * Reads the program's argument vector. A switch is found only by an exact match with a whole
 * argument, and its value is the argument right after its first occurrence; has, intArg and
 * valueOf are built on that and feed chooseRoad, snapshotSwitches and normalSwitches. The switch
 * table kSwitches is shared by unknownArgument, which walks the arguments and skips each switch's
 * value, and by helpText, which lists the switches. parseInt and parseHex parse digit by digit
 * with their own overflow checks, so no locale or library conversion takes part.
 */
#include "ui/shell/CommandLine.h"

#include <algorithm>
#include <limits>

namespace VexilUI::CommandLine {

// A lone "+" or "-" leaves nothing to parse and gives none, as does an empty string.
std::optional<qint64> parseInt(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number, which reaches one further than the positive side.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Refuses a digit that would take value * 10 - digit below lowest. (lowest + digit) / 10
        // truncates toward zero, which for these negatives is the exact bound. Example: at
        // -922337203685477580, digit 8 gives the bound -922337203685477580 and lands exactly on
        // lowest, while digit 9 gives the bound -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // Only "-9223372036854775808" may keep lowest; the same digits without "-" have no positive
    // counterpart, so they give none.
    if (value == lowest) return std::nullopt;
    return -value;
}

// No "0x" or "#" prefix is accepted, because "x" and "#" are not hex digits. Leading zeros are
// accepted: "000000FF" gives 255.
std::optional<quint32> parseHex(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // value is checked after each digit, so it is at most 0xFFFFFFFF before the multiply and
        // the 64-bit sum cannot overflow. A ninth significant digit, as in "100000000", pushes it
        // past 0xFFFFFFFF and gives none.
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // So "-0" gives 0 while "-1" gives none.
    if (negative && value != 0) return std::nullopt;
    return quint32(value);
}

namespace {

// One row of the switch table: the switch's exact spelling, the placeholder shown for its value,
// and its help line.
struct Switch {
    std::string_view name;
    std::string_view value; // what follows it, or empty for a switch without one
    std::string_view what;
};

// Every switch, in the order "--help" lists them.
constexpr Switch kSwitches[] = {
    {"--help", {}, "print these options and exit"},
    {"--version", {}, "print the version and exit"},
    {"--launch-check", {}, "start, print LAUNCH_OK (or LAUNCH_FAILED) after 2 s and quit"},
    {"--shortcut-check", {}, "run the self-test (with VEXIL_DATA_DIR only)"},
    {"--about-check", {}, "run the About window's part of the self-test (with VEXIL_DATA_DIR only)"},
    {"--snapshot", "FILE", "render the sample window to a PNG file and exit"},
    {"--font", "N", "snapshot: text size"},
    {"--decimals", "N", "snapshot: decimal places"},
    {"--width", "N", "snapshot: window width (with --height)"},
    {"--height", "N", "snapshot: window height (with --width)"},
    {"--pages", {}, "snapshot: show the drawer of sheets"},
    {"--reduce-transparency", {}, "snapshot: draw without transparency"},
    {"--wordmark-color", "RRGGBB", "snapshot: colour of the wordmark"},
    {"--previews", "DIR", "write the preview images into a folder and exit"},
};

// Position of the first argument equal to name; the search includes the program name at index 0.
std::optional<size_t> indexOf(const Args& args, std::string_view name) {
    const auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return std::nullopt;
    return size_t(it - args.begin());
}

// The argument after the first occurrence of name, when there is one.
std::optional<std::string_view> valueOf(const Args& args, std::string_view name) {
    const auto i = indexOf(args, name);
    // A switch given as the last argument counts as having no value.
    if (!i || *i + 1 >= args.size()) return std::nullopt;
    return std::string_view(args[*i + 1]);
}

} // namespace

// Tests presence only, so a name that appears as another switch's value also counts: in {"--font",
// "--pages"} the name "--pages" is found.
bool has(const Args& args, std::string_view name) {
    return indexOf(args, name).has_value();
}

// The value is passed on as parsed, with no range check here: "--font -3" gives -3, and "--font
// 12pt" gives none.
std::optional<qint64> intArg(const Args& args, std::string_view name) {
    const auto value = valueOf(args, name);
    if (!value || value->empty()) return std::nullopt;
    return parseInt(*value);
}

RoadChoice chooseRoad(const Args& args) {
    // --snapshot is tried first, so "--previews out --snapshot a.png" picks Snapshot with the path
    // "a.png". A --snapshot that has no value falls through to the --previews test.
    if (const auto path = valueOf(args, "--snapshot")) return {Road::Snapshot, std::string(*path)};
    if (const auto dir = valueOf(args, "--previews")) return {Road::Previews, std::string(*dir)};
    return {Road::Normal, {}};
}

SnapshotSwitches snapshotSwitches(const Args& args) {
    SnapshotSwitches s;
    s.fontSize = intArg(args, "--font");
    s.decimals = intArg(args, "--decimals");
    const auto width = intArg(args, "--width");
    const auto height = intArg(args, "--height");
    // Width or height given alone is dropped, and size stays empty.
    if (width && height) s.size = std::make_pair(*width, *height);
    s.pages = has(args, "--pages");
    s.reduceTransparency = has(args, "--reduce-transparency");
    if (const auto value = valueOf(args, "--wordmark-color"); value && !value->empty()) {
        // A colour that fails to parse leaves wordmarkColor empty rather than stopping the start.
        // Example: "FF8000" gives 0xFF8000, whose bytes 255, 128 and 0 become red 1.0, green about
        // 0.502 and blue 0.0, fully opaque.
        if (const auto v = parseHex(*value))
            s.wordmarkColor =
                QColor::fromRgbF(float((*v >> 16) & 0xFF) / 255.0f, float((*v >> 8) & 0xFF) / 255.0f,
                                 float(*v & 0xFF) / 255.0f, 1.0f);
    }
    return s;
}

NormalSwitches normalSwitches(const Args& args) {
    NormalSwitches s;
    // The 2.0 is the seconds that the help text gives for --launch-check.
    if (has(args, "--launch-check")) s.quitAfterLaunch = 2.0;
    if (has(args, "--shortcut-check")) s.runShortcutCheck = true;
    // --about-check also turns on the shortcut check, narrowed to the About window's part.
    if (has(args, "--about-check")) {
        s.runShortcutCheck = true;
        s.aboutCheckOnly = true;
    }
    return s;
}

std::optional<std::string> unknownArgument(const Args& args) {
    // Starts at 1 to skip the program's name. Example: {"vexil", "--font", "--help"} gives none,
    // because "--help" is taken as --font's value; {"vexil", "--fnt"} gives "--fnt".
    for (size_t i = 1; i < args.size(); ++i) {
        const auto known = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                        [&](const Switch& s) { return s.name == args[i]; });
        if (known == std::end(kSwitches)) return args[i];
        // When a switch that takes a value is the last argument, i moves past the end and the loop
        // stops.
        if (!known->value.empty()) ++i; // its value, whatever it looks like
    }
    return std::nullopt;
}

std::string helpText() {
    std::string text =
        "Usage: vexil [OPTION]...\n"
        "A notebook calculator: every line of a sheet is read as an expression and its result\n"
        "shown beside it. Starting it again brings the running window to the front.\n\n";
    for (const Switch& s : kSwitches) {
        std::string left = "  " + std::string(s.name);
        if (!s.value.empty()) left += " " + std::string(s.value);
        // Pads the left column to 30 characters, or to its own length plus two when that is
        // longer, so the descriptions line up. Example: "  --snapshot FILE" has 17 characters and
        // gets 13 spaces.
        left.resize(std::max<size_t>(left.size() + 2, 30), ' ');
        text += left + std::string(s.what) + "\n";
    }
    text += "\nEnvironment:\n"
            "  VEXIL_DATA_DIR=DIR          keep the sheets in DIR; settings stay in memory\n"
            "  VEXIL_OFFLINE=1             with VEXIL_DATA_DIR: no exchange-rate requests\n\n"
            "Exit status: 0 when all went well, 1 on a failure, 2 for a wrong option, and 3 when\n"
            "--launch-check finds VEXIL already running on the data folder.\n";
    return text;
}

} // namespace VexilUI::CommandLine
