// pendrel: register modules, call objects late-bound, print the type library, administer the
// embedded registry, and show layered settings.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "arguments.h"

namespace {

constexpr const char* kUsage = R"(usage: pendrel COMMAND [ARGUMENTS]

commands:
  regsvr [--unregister] [--user] MODULE
        register (or unregister) a module's classes and type library, for the machine or,
        with --user, for the current user only
  call [--raw] CLASS MEMBER [ARGUMENTS] [MEMBER [ARGUMENTS]]...
  call CLASS --help
        create CLASS (a ProgID or a {CLSID}) and call its members by name, in order;
        "Name=VALUE" sets a property; a method or property read takes as many arguments as
        it has input parameters. --help lists the members. Arguments are texts unless typed
        (prefixes in any letter case): i4:5 i2:5 i8:5 r8:2.5 bool:true str:text, null (also
        no object: CallBack=null), empty, and u16:TEXT with escapes \\ \n \r \t \0 \xHH
        \uHHHH for any UTF-16 code unit; a one-letter prefix is a drive letter (C:\Data is a
        text). Results that hold control characters or lone surrogates print with them (and
        their backslashes) escaped the same way; --raw prints every result as it is.
  typelib [--module PATH] [LIBID]
        print a type library as IDL (default: the registered OruPendrel library)
  reg query KEY [-v NAME | --default | /s]
  reg add KEY [-v NAME | --default] [-t TYPE] [-d DATA]
  reg delete KEY [-v NAME | --default] [-f]
  reg export KEY FILE
  reg import FILE
        the embedded registry; KEY starts with a root (HKCU, HKLM, HKCR or their long names);
        TYPE is REG_SZ (default), REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_MULTI_SZ;
        "/" separates key names like "\"; query /s (or -s) lists the whole subtree; deleting a
        key that has subkeys asks first unless -f is given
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
        every section and item with its values

environment:
  PENDREL_REGISTRY_DIR   keep both registry hives in this (existing) folder

exit status:
  0  done
  1  the command failed (a call failed, a key or class is missing, a file cannot be read)
  2  the command line is wrong (unknown command or option, malformed argument)
)";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  std::string command = args[0];
  args.erase(args.begin());
  try {
    pendrel::tool::checkRegistryFolder();
    if (command == "call") return pendrel::tool::runCall(args);
    if (command == "regsvr") return pendrel::tool::runRegsvr(args);
    if (command == "typelib") return pendrel::tool::runTypelib(args);
    if (command == "reg") return pendrel::tool::runReg(args);
    if (command == "show") return pendrel::tool::runShow(args);
    if (command == "settings") return pendrel::tool::runSettings(args);
  } catch (const std::invalid_argument& e) {  // pendrel::tool::UsageError and the like
    std::fprintf(stderr, "pendrel %s: %s\n", command.c_str(), e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pendrel %s: %s\n", command.c_str(), e.what());
    return 1;
  }
  std::fprintf(stderr, "pendrel: unknown command '%s'\n\n%s", command.c_str(), kUsage);
  return 2;
}
