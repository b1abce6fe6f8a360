// pendrel: register modules, call objects late-bound, print the type library, administer the
// embedded registry, and show layered settings.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "arguments.h"
#include "command.h"

namespace {

// The overview `pendrel --help` prints; the build writes the manual page from it.
constexpr const char* kUsage = R"(usage: pendrel COMMAND [ARGUMENTS]

commands:
  regsvr [--unregister] [--user] MODULE
        register (or unregister) a module's classes and type library, for the machine or,
        with --user, for the current user only
  call [--raw] CLASS MEMBER [ARGUMENTS] [MEMBER [ARGUMENTS]]...
  call CLASS --help
        create CLASS (a ProgID or a {CLSID}) and call its members by name, in order;
        "Name=VALUE" sets a property; a method or property read takes as many arguments as
        it has input parameters. --help after the class lists its members. Arguments are
        texts unless typed (prefixes in any letter case): i4:5 i2:5 i8:5 r8:2.5 bool:true
        str:text, null (also no object: CallBack=null), empty, u16:TEXT with escapes \\ \n
        \r \t \0 \xHH \uHHHH for any UTF-16 code unit, and an enumeration's member name
        (tvaTopic) where a parameter is of that enumeration; a one-letter prefix is a drive
        letter (C:\Data is a text). Results that hold control characters or lone surrogates
        print with them (and their backslashes) escaped the same way; --raw prints every
        result as it is, NUL characters included.
  typelib [--module PATH] [LIBID]
        print a type library as IDL (default: the registered OruPendrel library)
  reg query KEY [/v NAME | /ve] [/s]
  reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
  reg delete KEY [/v NAME | /ve | /va] [/f]
  reg export KEY FILE [/y]
  reg import FILE
        the embedded registry, with reg.exe's switches (any letter case; -v NAME, --default,
        -t, -d, -f and -s work too); KEY starts with a root (HKCU, HKLM, HKCR or their long
        names) and "/" separates key names like "\"; TYPE is REG_SZ (default),
        REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_MULTI_SZ. query /s lists the
        whole subtree; delete /v deletes one value and /va every value of the key, while
        delete without them deletes the key with its subkeys. Deleting a key that has
        subkeys, replacing a value (add) and replacing a file (export) ask first unless /f
        (export: /y or /f) is given; without an answer they change nothing
  show tovrin-options|about|findfile-test [--png FILE]
  show link-select CATALOGUE [--topic TOPIC] [--filter TEXT] [--png FILE]
  show link-icons [--size PIXELS] --png FILE
  show splash --png FILE
        show a dialog of the registered module (the Tovrin Manual options, the about box, the
        find-file test dialog, the link selection dialog), or render it, the catalogue icons
        or the desktop companion's splash to a PNG file (no display needed)
  settings NAME
  settings --files FILE[|FILE]...
        print the settings tree layered from the relative file NAME in this program's four
        standard folders, or from the listed files in order: what became of each file, then
        every section and item with its values; a malformed file is named with the line and
        column of its fault
  --help, help [COMMAND]
        this overview, or a command's usage and options (also COMMAND --help)
  --version
        the tool's version

environment:
  PENDREL_REGISTRY_DIR   keep both registry hives in this (existing) folder

exit status:
  0  done
  1  the command failed (a call failed, a key or class is missing, a file cannot be read)
  2  the command line is wrong (unknown command or option, malformed argument); nothing changed
)";

// The command a parse got to, as "pendrel reg add".
std::string commandPath(const CLI::App& tool) {
  // Follows the first chosen subcommand at each level until none is left. For example, a parse of
  // "reg add ..." gives "pendrel reg add".
  std::string path = "pendrel";
  for (const CLI::App* app = &tool; !app->get_subcommands().empty();) {
    app = app->get_subcommands().front();
    path += " " + app->get_name();
  }
  return path;
}

// Uses the same walk as commandPath but returns the deepest App itself, so its usage lines can be
// printed.
const CLI::App* deepestCommand(const CLI::App& tool) {
  const CLI::App* app = &tool;
  while (!app->get_subcommands().empty()) app = app->get_subcommands().front();
  return app;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pendrel::tool;
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments at all, the overview goes to stderr with status 2, as for any wrong command
  // line.
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A bare help request is answered here, before CLI11 is set up, by printing the whole overview
  // to stdout.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("pendrel (Pendrel02) %s\n", PENDREL_VERSION);
    return 0;
  }
  // "help" followed by command words becomes those words plus --help. The CLI11 parse below then
  // prints that command's help.
  if (args[0] == "help") {  // "pendrel help reg add" is "pendrel reg add --help"
    args.erase(args.begin());
    args.push_back("--help");
  }

  CLI::App tool("", "pendrel");
  tool.formatter(makeToolFormatter());
  setUsage(&tool, kUsage);
  // Exactly one top-level command is required, so parsing without one fails as a ParseError.
  tool.require_subcommand(1);
  tool.option_defaults()->group("options");
  // Every command registers its subcommand here. tidyHelp runs only after all of them exist, so
  // each one gets its help option and its group.
  const std::vector<Command> commands{addCallCommand(tool),    addRegsvrCommand(tool), addTypelibCommand(tool),
                                      addRegCommand(tool),     addShowCommand(tool),   addSettingsCommand(tool)};
  tidyHelp(tool);
  // Copied before the reg rewrite and the reversal, so messages name the command as the user typed
  // it.
  const std::string command = args[0];
  // Only reg gets reg.exe switches translated, so words starting with "/" pass untouched to every
  // other command.
  if (command == "reg") args = regExeSwitches(std::move(args));
  std::reverse(args.begin(), args.end());  // the parser takes the words last first
  try {
    tool.parse(args);
  } catch (const CLI::CallForHelp&) {
    // CLI11's help() follows the selected subcommand. For example, "reg add --help" prints that
    // command's help through ToolFormatter.
    std::fputs(tool.help().c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    // If no subcommand was recognised, the first word was not a command name.
    if (tool.get_subcommands().empty()) {
      std::fprintf(stderr, "pendrel: unknown command '%s'\n\n%s", command.c_str(), kUsage);
      return 2;
    }
    // Errors inside a command name its path and show the usage of the deepest command reached,
    // exiting with 2.
    const std::string path = commandPath(tool);
    std::fprintf(stderr, "%s: %s\n%s\n('%s --help' shows every option)\n", path.c_str(), e.what(),
                 usageOf(deepestCommand(tool)).c_str(), path.c_str());
    return 2;
  }
  const CLI::App* chosen = tool.get_subcommands().front();
  try {
    // This runs inside the same try as the command, so an exception from it is reported the same
    // way.
    checkRegistryFolder();
    for (const Command& c : commands)
      if (c.app == chosen) return c.run();
  } catch (const std::invalid_argument& e) {  // pendrel::tool::UsageError and the like
    // std::invalid_argument, including UsageError, counts as a wrong command line: the message
    // comes with the usage lines and status 2.
    std::fprintf(stderr, "pendrel %s: %s\n%s\n", command.c_str(), e.what(), usageOf(deepestCommand(tool)).c_str());
    return 2;
  } catch (const std::exception& e) {
    // Any other exception is a failed command: the message only, with status 1.
    std::fprintf(stderr, "pendrel %s: %s\n", command.c_str(), e.what());
    return 1;
  }
  // Reached only if no Command's app is the chosen subcommand.
  return 2;
}
