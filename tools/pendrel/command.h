// The tool's commands as CLI11 subcommands: each adds its own options to the application and
// hands back what runs it once the command line has been read.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pendrel::tool {

struct Command {
  CLI::App* app;
  std::function<int()> run;  // returns the process exit code
};

// Usage lines shown first in a command's --help and after a mistake in its command line.
void setUsage(CLI::App* app, std::string usage);
const std::string& usageOf(const CLI::App* app);
// Shows a command's help as setUsage and the parser's option list describe it.
std::shared_ptr<CLI::FormatterBase> makeToolFormatter();
// Puts every command's --help among its options, described alike.
void tidyHelp(CLI::App& app);

Command addCallCommand(CLI::App& tool);
Command addRegsvrCommand(CLI::App& tool);
Command addTypelibCommand(CLI::App& tool);
Command addRegCommand(CLI::App& tool);
Command addShowCommand(CLI::App& tool);
Command addSettingsCommand(CLI::App& tool);

// reg.exe's switches (/v NAME, /ve, /f, ..., any letter case) in the form the parser reads
// (-v NAME, --ve, -f); every other word stays as it is, paths starting with "/" included.
std::vector<std::string> regExeSwitches(std::vector<std::string> args);

}  // namespace pendrel::tool
