// Reads the rounds of a trend over one kept-alive client per device, the devices one after
// the other.
//
// LOCAL STAND-IN for the plant reader of the access library (PlantReader::ReadRound, which reads
// the devices in parallel), written on CSyncClient while that library is not part of the build:
// it takes the same settings and variables and gives the same outcomes, so that putting the
// plant reader in its place changes only the factory that main() hands the window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RoundReader.h"
#include "Settings.h"
#include "VariableDefinition.h"

namespace trend {

// How the clients are set up, as the links' options say it: the same for every device.
struct ReaderOptions {
  std::optional<long> timeoutMs;  // the exchange limit (reaching the host too); unset keeps the connector's
  bool insecure = false;          // no certificate or host-name checks
};

class LocalRoundReader : public RoundReader {
 public:
  // The settings and the variables must outlive the reader.
  LocalRoundReader(const config::Settings& settings, std::vector<const config::VariableDefinition*> variables,
                   const ReaderOptions& options);
  ~LocalRoundReader() override;

  std::vector<VariableReading> ReadRound() override;

 private:
  class Link;
  std::vector<std::unique_ptr<Link>> m_links;  // one per device, in the order first named
  std::vector<const config::VariableDefinition*> m_variables;
  std::vector<std::size_t> m_linkOf;
};

}  // namespace trend
