// orvo::ProgramOptions: the command line of a program, read with getopt_long.
//
// Every program answers --help (-h) with its usage on standard output and --version (-V) with
// "<program> <version>", and exits 0 without doing anything else. An unknown option, an option
// missing its value, or a number of operands outside [minOperands, maxOperands] is refused: a
// message and a pointer to --help go to standard error, and the program exits 2. Options come
// before the operands; after "--" everything is an operand, so a folder named "--help" is given
// as `-- --help`.
//
// Threads: parse() uses getopt_long's process-wide state; call it on one thread, before the
// program starts others (as main() does). Errors: parse() says whether the program should exit now
// and with which status; it never throws.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

class ProgramOptions {
public:
    struct Option {
        std::string name;       // the long name, without "--"
        std::string valueName;  // empty: the option takes no value; else shown as --name=VALUE
        std::string help;
    };

    // `synopsis` follows the program's name in the usage line ("[port] <folder>"); `description`
    // is the paragraph shown under it by --help.
    ProgramOptions(std::string program, std::string synopsis, std::string description);

    ProgramOptions& option(Option option);
    ProgramOptions& operands(std::size_t minimum,
                             std::size_t maximum = std::numeric_limits<std::size_t>::max());

    // Reads argv. Empty: the program goes on with options() and operandValues(). Else the status
    // to exit with at once: 0 after --help or --version, 2 after a usage error.
    [[nodiscard]] std::optional<int> parse(int argc, char** argv, std::ostream& out,
                                           std::ostream& err);
    [[nodiscard]] std::optional<int> parse(int argc, char** argv);

    // The value given for a long option (empty text for an option without a value); none when the
    // option was not given.
    std::optional<std::string> value(std::string_view name) const;
    const std::vector<std::string>& operandValues() const { return operands_; }

    std::string usage() const;

private:
    int refuse(std::ostream& err, const std::string& message) const;

    std::string program_;
    std::string synopsis_;
    std::string description_;
    std::vector<Option> options_;
    std::size_t minOperands_ = 0;
    std::size_t maxOperands_ = 0;
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> operands_;
};

}  // namespace orvo
