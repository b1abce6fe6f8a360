// The look of a command's --help: its usage lines first, then what it does, its arguments and
// options as the parser knows them, and any notes.
#include <map>
#include <sstream>

#include "command.h"

namespace pendrel::tool {
namespace {

std::map<const CLI::App*, std::string>& usages() {
  static std::map<const CLI::App*, std::string> table;
  return table;
}

}  // namespace

void setUsage(CLI::App* app, std::string usage) { usages()[app] = std::move(usage); }

const std::string& usageOf(const CLI::App* app) {
  static const std::string none;
  auto it = usages().find(app);
  return it == usages().end() ? none : it->second;
}

class ToolFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::ostringstream out;
    const std::string& usage = usageOf(app);
    if (!app->get_parent()) return usage;  // the tool's overview says it all
    out << (usage.empty() ? make_usage(app, name) : usage + "\n");
    if (!app->get_description().empty()) out << "\n" << app->get_description() << "\n";
    out << make_positionals(app) << make_groups(app, mode) << make_subcommands(app, mode);
    if (!app->get_footer().empty()) out << "\n" << app->get_footer() << "\n";
    return out.str();
  }
  // The value's name only: which options exclude which is said in their descriptions.
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_type_name().empty() || opt->get_positional() ? "" : " " + opt->get_type_name();
  }
};

void tidyHelp(CLI::App& app) {
  if (CLI::Option* help = app.get_help_ptr()) help->group("options")->description("show this help");
  for (CLI::App* sub : app.get_subcommands({})) {
    sub->group("commands");
    tidyHelp(*sub);
  }
}

std::shared_ptr<CLI::FormatterBase> makeToolFormatter() {
  auto f = std::make_shared<ToolFormatter>();
  f->column_width(26);
  f->label("Positionals", "arguments");
  f->label("Subcommands", "commands");
  f->label("REQUIRED", "");
  return f;
}

}  // namespace pendrel::tool
