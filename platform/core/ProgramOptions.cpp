/*
 * Builds a getopt_long table from the declared options, scans argv with it, and keeps what it
 * finds for value() and operandValues(). Declaration comes first: option() and operands() chain on
 * one object, then parse() clears earlier results and fills them anew. The same option list drives
 * the usage text, so the scan and the help agree on names. Usage errors leave through refuse(),
 * which turns them into the exit status.
 */
#include "platform/core/ProgramOptions.h"

#include <getopt.h>

#include <iostream>
#include <sstream>
#include <utility>

#ifndef ORVO_VERSION
#error "ORVO_VERSION names the project's version"
#endif

namespace orvo {

namespace {

constexpr int kUsageError = 2;
// getopt_long's answer for the long options of the table, whose flag is left null.
constexpr int kLongOption = 0;

}  // namespace

ProgramOptions::ProgramOptions(std::string program, std::string synopsis, std::string description)
    : program_(std::move(program)),
      synopsis_(std::move(synopsis)),
      description_(std::move(description)) {}

ProgramOptions& ProgramOptions::option(Option option) {
    options_.push_back(std::move(option));
    return *this;
}

ProgramOptions& ProgramOptions::operands(std::size_t minimum, std::size_t maximum) {
    minOperands_ = minimum;
    maxOperands_ = maximum;
    return *this;
}

std::optional<int> ProgramOptions::parse(int argc, char** argv) {
    return parse(argc, argv, std::cout, std::cerr);
}

std::optional<int> ProgramOptions::parse(int argc, char** argv, std::ostream& out,
                                         std::ostream& err) {
    std::vector<::option> table;
    // The table borrows c_str() pointers from options_, so options_ must not change until the scan
    // ends. Declared options go in first and in order, which lets a table index serve as an index
    // into options_.
    for (const Option& o : options_) {
        table.push_back({o.name.c_str(), o.valueName.empty() ? no_argument : required_argument,
                         nullptr, kLongOption});
    }
    table.push_back({"help", no_argument, nullptr, 'h'});
    table.push_back({"version", no_argument, nullptr, 'V'});
    table.push_back({nullptr, 0, nullptr, 0});

    values_.clear();
    operands_.clear();
    optind = 0;  // a full restart of getopt's scan, also for a second parse
    opterr = 0;  // the messages below name the program as the user typed it
    for (;;) {
        int index = -1;
        // The '+' ends the scan at the first operand; the ':' makes a missing value come back as
        // ':' rather than '?'.
        const int found = getopt_long(argc, argv, "+:hV", table.data(), &index);
        if (found == -1) {
            break;
        }
        const std::string given = argv[optind - 1];
        switch (found) {
            case 'h':
                out << usage();
                return 0;
            case 'V':
                out << program_ << ' ' << ORVO_VERSION << '\n';
                return 0;
            case kLongOption:
                // A repeated option keeps its last value. optarg is null for an option that takes
                // none, hence the empty text.
                values_[options_[static_cast<std::size_t>(index)].name] = optarg ? optarg : "";
                break;
            case ':':
                return refuse(err, "option '" + given + "' needs a value");
            default:
                return refuse(err, "unknown option '" + given + "'");
        }
    }
    operands_.assign(argv + optind, argv + argc);
    if (operands_.size() < minOperands_) {
        return refuse(err, "missing operand");
    }
    // Being over the limit means index maxOperands_ exists, and it is the first operand too many.
    if (operands_.size() > maxOperands_) {
        return refuse(err, "unexpected operand '" + operands_[maxOperands_] + "'");
    }
    return std::nullopt;
}

std::optional<std::string> ProgramOptions::value(std::string_view name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string ProgramOptions::usage() const {
    std::ostringstream text;
    text << "usage: " << program_ << " [options]";
    if (!synopsis_.empty()) {
        text << ' ' << synopsis_;
    }
    text << "\n\n" << description_ << "\n\noptions:\n";
    for (const Option& o : options_) {
        const std::string flag = "--" + o.name + (o.valueName.empty() ? "" : "=" + o.valueName);
        // Pads to the 22 columns the two fixed lines below also use: "--port=PORT" has 11
        // characters and gets 11 spaces. A flag of 22 or more still gets one space.
        text << "  " << flag << std::string(flag.size() < 22 ? 22 - flag.size() : 1, ' ')
             << o.help << '\n';
    }
    text << "  -h, --help            show this help and exit\n"
         << "  -V, --version         show the version and exit\n";
    return text.str();
}

int ProgramOptions::refuse(std::ostream& err, const std::string& message) const {
    err << program_ << ": " << message << "\nTry '" << program_ << " --help'.\n";
    return kUsageError;
}

}  // namespace orvo
