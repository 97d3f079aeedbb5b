/*
 * Renders the parser's definitions as two texts, a man page and a bash script. Both entry points
 * walk commands() and, for each command, its positionals() and namedOptions(), so a new option
 * appears in both without a change here. The small helpers read single facts from an option, such
 * as whether it takes a value or which words it allows. For the man page, text from the
 * definitions goes through roff() while the markup around it is written already escaped; the bash
 * script takes names as they are. Nothing is kept between calls.
 */
#include "app/cli/cli_manual.h"

#include <set>
#include <sstream>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/cli/exit_codes.h"

namespace cli {
namespace {

// Text as man(7) shows it: a backslash is written "\e", a line that would start with a period or an
// apostrophe (a request) is protected with "\&", a hyphen of an option name is "\-".
std::string roff(const std::string& text) {
    std::string out;
    // Starts true because callers often put the result right after a line break. In the middle of
    // a line the protection prints nothing, so it does no harm there: ".a-b" becomes "\&.a\-b" in
    // both places.
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

// The library hides an option whose group is empty; runCli gives that group to --help-man and
// --help-bash-completion.
bool shown(const CLI::Option* option) {
    return !option->get_group().empty();
}

// The options a user sees in --help: named ones, hidden ones (an empty group) left out.
std::vector<const CLI::Option*> namedOptions(const CLI::App& app) {
    return app.get_options([](const CLI::Option* o) { return o->nonpositional() && shown(o); });
}

// In the order of definition, which is the order on the command line. bashCompletion uses the
// index as the argument's place: for write, port is 0 and file is 1.
std::vector<const CLI::Option*> positionals(const CLI::App& app) {
    return app.get_options([](const CLI::Option* o) { return o->get_positional(); });
}

std::vector<const CLI::App*> commands(const CLI::App& app) {
    // The filter that accepts everything is needed: without a filter, the library returns only the
    // subcommands parsed in this run, and --help-man is run with none.
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// A flag has no type to name.
bool takesValue(const CLI::Option* option) {
    return !option->get_type_name().empty();
}

// "TEXT:{text,json}" -> "text json"; empty when the option takes any value.
std::string choicesOf(const CLI::Option* option) {
    const std::string type = option->get_type_name();
    const std::size_t open = type.find('{');
    // When there is no brace, open is npos, the search from there finds nothing either, and the
    // test below returns an empty string.
    const std::size_t close = type.find('}', open);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    // For "TEXT:{text,json}" open is 5 and close is 15, so the 9 characters from 6 are taken:
    // "text,json".
    std::string words = type.substr(open + 1, close - open - 1);
    for (char& c : words) c = c == ',' ? ' ' : c;
    return words;
}

// One line per command: arguments first, then options, with square brackets around whatever is not
// required.
std::string synopsisOf(const CLI::App& command) {
    std::string line = "\\fBpelimorvant\\-cli " + roff(command.get_name()) + "\\fR";
    for (const CLI::Option* p : positionals(command)) {
        const std::string name = "\\fI" + roff(p->get_name(true)) + "\\fR";
        line += p->get_required() ? " " + name : " [" + name + "]";
    }
    for (const CLI::Option* o : namedOptions(command)) {
        // Every command has --help; manualPage names it once, on the last synopsis line.
        if (o->get_lnames() == std::vector<std::string>{"help"})
            continue;
        // The synopsis uses the first long name only, so each visible option must have one:
        // front() on an empty list is undefined. completionOf has the same need.
        std::string item = "\\fB\\-\\-" + roff(o->get_lnames().front()) + "\\fR";
        // Only the part before the colon is shown, "TEXT" for "TEXT:{text,json}". Without a colon,
        // find returns npos and substr keeps the whole name.
        if (takesValue(o))
            item += " \\fI" + roff(o->get_type_name().substr(0, o->get_type_name().find(':'))) + "\\fR";
        line += o->get_required() ? " " + item : " [" + item + "]";
    }
    return line;
}

// Each .TP entry takes the next line as its tag and the text after it as the indented body, so the
// names must stay on one line of their own.
void describeOptions(std::ostringstream& page, const CLI::App& app) {
    for (const CLI::Option* p : positionals(app))
        page << ".TP\n\\fI" << roff(p->get_name(true)) << "\\fR\n" << roff(p->get_description()) << "\n";
    for (const CLI::Option* o : namedOptions(app)) {
        page << ".TP\n";
        std::string names;
        for (const std::string& s : o->get_snames())
            names += (names.empty() ? "" : ", ") + ("\\fB\\-" + roff(s) + "\\fR");
        for (const std::string& l : o->get_lnames())
            names += (names.empty() ? "" : ", ") + ("\\fB\\-\\-" + roff(l) + "\\fR");
        // The full type name, with the allowed words that the synopsis leaves out.
        if (takesValue(o))
            names += " \\fI" + roff(o->get_type_name()) + "\\fR";
        page << names << "\n"
             << roff(o->get_description()) << (o->get_required() ? " (required)" : "") << "\n";
    }
}

}  // namespace

std::string manualPage(const CLI::App& app, const std::string& version, const std::string& portsText) {
    std::ostringstream page;
    // The first line is a roff comment. The date field of .TH is left empty, so the same
    // definitions and version give the same page on any day.
    page << ".\\\" Written by pelimorvant-cli --help-man from the program's own option definitions.\n"
         << ".TH PELIMORVANT\\-CLI 1 \"\" \"pelimorvant " << roff(version) << "\" \"User Commands\"\n"
         << ".SH NAME\npelimorvant\\-cli \\- configure and watch a Pelimorvant 3D from the command line\n"
         << ".SH SYNOPSIS\n";
    // The .br keeps each command on its own line; man would otherwise run them together as one
    // paragraph.
    for (const CLI::App* command : commands(app)) page << synopsisOf(*command) << "\n.br\n";
    page << "\\fBpelimorvant\\-cli\\fR \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
         << ".SH DESCRIPTION\n"
         << roff(app.get_description()) << "\n"
         << ".PP\nEvery command that takes a port identifies the device first (\"?version\" must name a "
            "Pelimorvant 3D) and sends the same command sequences as the window program "
            "\\fBpelimorvant\\-config\\fR(1).\n"
         << ".SH OPTIONS\n";
    // The options of the program itself; those of each command follow under COMMANDS.
    describeOptions(page, app);
    page << ".SH COMMANDS\n";
    for (const CLI::App* command : commands(app)) {
        page << ".SS " << roff(command->get_name()) << "\n" << roff(command->get_description()) << "\n";
        describeOptions(page, *command);
    }
    page
        << ".SH PORTS\n"
        << roff(portsText) << "\n"
        << ".SH ENVIRONMENT\n.TP\n\\fBPELIMORVANT_PORTS\\fR\nA directory whose entries COM\\fIn\\fR (usually "
           "symbolic links to devices) are the ports instead of the numbered serial devices.\n"
        << ".TP\n\\fBXDG_CONFIG_HOME\\fR\nThe folder of \\fIpelimorvant/ports\\fR (default "
           "\\fI~/.config\\fR).\n"
        << ".TP\n\\fBXDG_DATA_HOME\\fR\nThe folder of \\fIpelimorvant/history\\fR (default "
           "\\fI~/.local/share\\fR).\n"
        << ".SH FILES\n.TP\n\\fI~/.config/pelimorvant/ports\\fR\nThe COM numbers given to the serial "
           "devices.\n"
        << ".TP\n\\fI~/.local/share/pelimorvant/history/\\fR\nThe settings each unit held before every "
           "\\fBwrite\\fR and every Send and Save of the window, one file per change, the newest 200 per "
           "unit (\\fBhistory\\fR lists them).\n"
        << ".TP\n\\fI/run/lock/LCK..\\fR\\fIdevice\\fR\nThe lock file of a port while it is open.\n"
        << ".SH EXIT STATUS\n";
    for (const ExitCodeInfo& info : EXIT_CODE_TABLE)
        page << ".TP\n.B " << toInt(info.code) << "\n" << roff(info.meaning) << "\n";
    page << ".SH SEE ALSO\n\\fBpelimorvant\\-config\\fR(1)\n";
    return page.str();
}

std::string bashCompletion(const CLI::App& app) {
    // What a word after an option or in an argument's place is completed with: the option's few words,
    // the ports that `ports` lists, file names, or nothing (a number, the axis letters of --axes).
    auto completionOf = [](const CLI::Option* o) -> std::string {
        const std::string choices = choicesOf(o);
        const std::string name = o->get_positional() ? o->get_name(true) : o->get_lnames().front();
        // Choices win over the name. The tests after this one go by name alone, so renaming port,
        // forget, output or file in runCli also changes what is completed.
        if (!choices.empty())
            return "_pelimorvant_cli_reply -W '" + choices + "'";
        // The shell runs the program when the user completes; cut keeps the first tab-separated
        // column of its list, and errors are dropped so that they do not disturb the prompt.
        if (name == "port" || name == "forget")
            return "_pelimorvant_cli_reply -W \"$(pelimorvant-cli ports 2>/dev/null | cut -f1)\"";
        if (name == "output" || name == "file")
            return "_pelimorvant_cli_reply -f";
        return "COMPREPLY=()";
    };
    std::ostringstream script;
    std::string names;
    // Each name ends with a space, so --help and --version can follow directly in the word list.
    for (const CLI::App* command : commands(app)) names += command->get_name() + " ";
    // mapfile keeps one candidate per line, so file names with spaces stay whole. The loop stops
    // at the first word that is no option and leaves i on the command; the later loop goes on from
    // there.
    script
        << "# bash completion for pelimorvant-cli; written by pelimorvant-cli --help-bash-completion.\n"
        << "_pelimorvant_cli_reply() {\n"
        << "    mapfile -t COMPREPLY < <(compgen \"$@\" -- \"$cur\")\n"
        << "}\n"
        << "_pelimorvant_cli() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command='' i words=0\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case ${COMP_WORDS[i]} in -*) ;; *) command=${COMP_WORDS[i]}; break ;; esac\n"
        << "    done\n"
        << "    if [ -z \"$command\" ]; then\n"
        << "        _pelimorvant_cli_reply -W '" << names << "--help --version'\n"
        << "        return\n"
        << "    fi\n"
        << "    case $command:$prev in\n";
    // Completes the value of an option from the word before the cursor. The command is part of the
    // pattern because spellings are reused: -f is --format in identify, and monitor gives
    // "monitor:-n|monitor:--count". The return keeps the value from being completed as an
    // argument.
    for (const CLI::App* command : commands(app)) {
        for (const CLI::Option* o : namedOptions(*command)) {
            if (!takesValue(o))
                continue;
            std::string patterns;
            for (const std::string& n : o->get_snames())
                patterns += (patterns.empty() ? "" : "|") + command->get_name() + ":-" + n;
            for (const std::string& n : o->get_lnames())
                patterns += (patterns.empty() ? "" : "|") + command->get_name() + ":--" + n;
            script << "        " << patterns << ") " << completionOf(o) << "; return ;;\n";
        }
    }
    script << "    esac\n"
           << "    if [[ $cur == -* ]]; then\n"
           << "        case $command in\n";
    for (const CLI::App* command : commands(app)) {
        std::string options;
        for (const CLI::Option* o : namedOptions(*command))
            for (const std::string& l : o->get_lnames()) options += (options.empty() ? "--" : " --") + l;
        script << "            " << command->get_name() << ") _pelimorvant_cli_reply -W '" << options
               << "' ;;\n";
    }
    script
        << "        esac\n"
        << "        return\n"
        << "    fi\n"
        << "    # The words after the command that are no option, nor an option's value, are its arguments.\n"
        << "    for ((i = i + 1; i < COMP_CWORD; i++)); do\n"
        << "        case ${COMP_WORDS[i]} in\n";
    std::set<std::string> spellings;  // of the options that take a value, in every command
    for (const CLI::App* command : commands(app)) {
        for (const CLI::Option* o : namedOptions(*command)) {
            if (!takesValue(o))
                continue;
            for (const std::string& n : o->get_snames()) spellings.insert("-" + n);
            for (const std::string& n : o->get_lnames()) spellings.insert("--" + n);
        }
    }
    // This pattern is written before the general "-*", as case takes the first match. With "write
    // --save COM3" and the cursor on the next word, --save is passed over, COM3 makes words 1, and
    // "write:1" offers file names.
    std::string valued;
    for (const std::string& spelling : spellings) valued += (valued.empty() ? "" : "|") + spelling;
    script << "            " << valued << ") i=$((i + 1)) ;;\n"
           << "            -*) ;;\n"
           << "            *) words=$((words + 1)) ;;\n"
           << "        esac\n"
           << "    done\n"
           << "    case $command:$words in\n";
    for (const CLI::App* command : commands(app)) {
        const std::vector<const CLI::Option*> args = positionals(*command);
        for (std::size_t n = 0; n < args.size(); ++n)
            script << "        " << command->get_name() << ":" << n << ") " << completionOf(args[n])
                   << " ;;\n";
    }
    script << "    esac\n"
           << "}\n"
           << "complete -F _pelimorvant_cli pelimorvant-cli\n";
    return script.str();
}

}  // namespace cli
