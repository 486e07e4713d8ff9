/*
 * Turns the command line's names or raw address into a list of definitions, with a write's bytes
 * at the same index. Named entries point at the definitions that settings hands out, so settings
 * must outlive the result.
 */
#include "SelectedVariables.h"

#include "OptionValues.h"
#include "UsageError.h"

namespace cli {
namespace {

const config::VariableDefinition& Find(const config::Settings& settings, const std::string& name) {
  if (const config::VariableDefinition* variable = settings.FindVariable(name)) return *variable;
  const std::string closest = settings.ClosestVariable(name);
  throw UsageError("no variable " + Quoted(name) + (closest.empty() ? "" : "; did you mean " + Quoted(closest) + "?") +
                   " ('quendal-cli list' shows them)");
}

}  // namespace

SelectedVariables SelectVariables(const CliOptions& options, const config::Settings& settings) {
  SelectedVariables selected;
  if (!options.Named()) {
    if (!options.offset) throw UsageError("give a variable name or --offset");
    auto raw = std::make_unique<config::VariableDefinition>();
    raw->device = settings.selected;
    raw->port = options.port;
    raw->group = options.group;
    raw->offset = *options.offset;
    raw->length = options.length;
    raw->type = options.type;
    raw->source = "command line";
    selected.list.push_back(raw.get());
    // Moving the unique_ptr does not move the definition it owns, so the pointer already in list
    // stays valid for as long as raw lives.
    selected.raw = std::move(raw);
    if (options.command == CliCommand::kWrite) selected.values.push_back(options.rawValue);
    return selected;
  }
  selected.named = true;
  for (const std::string& name : options.names) selected.list.push_back(&Find(settings, name));
  // values[i] belongs to names[i], so there must be no more values than names.
  for (std::size_t i = 0; i < options.values.size(); ++i) {
    const config::VariableDefinition& variable = *selected.list[i];
    try {
      // The first refused value throws, and the bytes already encoded for earlier variables are
      // dropped with selected.
      selected.values.push_back(variables::EncodeValue(*variable.type, variable.length, options.values[i]));
    } catch (const variables::ValueError& e) {
      throw UsageError(variable.name + ": " + e.what() + ": " + Quoted(options.values[i]) + " (nothing written)");
    }
  }
  return selected;
}

}  // namespace cli
