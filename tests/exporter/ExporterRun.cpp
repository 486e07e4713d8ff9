/*
 * Starts the exporter for a test, fetches its page over raw HTTP and picks single samples out of
 * the text. WriteValue goes the other way and puts values into a device's memory through the
 * service client, without involving the exporter.
 */
#include "ExporterRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <stdexcept>

#include "QuendalSettings.h"
#include "RawHttp.h"
#include "SyncClient.h"
#include "VariableType.h"

namespace exporter_test {

std::string ExporterPath() { return QUENDAL_EXPORTER_PATH; }

ExporterRun::ExporterRun(const std::string& settings, const std::vector<std::string>& extraArgs) {
  // The file has to exist before the process starts, as --config points to it. Port 0 lets the
  // system pick a free port, which Port() reports.
  m_home.WriteSettings(settings);
  std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--config", m_home.FilePath()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  m_process = std::make_unique<testsupport::ServerProcess>(ExporterPath(), args);
}

ExporterRun::~ExporterRun() {
  const int status = m_process->Stop(SIGTERM);
  EXPECT_EQ(status, 0) << "the exporter did not stop cleanly on SIGTERM:\n" << m_process->Log();
}

std::string ExporterRun::Scrape() const {
  testsupport::RawHttpClient client(m_process->Port(), std::chrono::seconds(10));
  const testsupport::RawResponse response = client.Exchange("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(response.complete && response.status == 200) << response.text << "\n" << m_process->Log();
  // A complete answer with a status other than 200 is recorded as a failure too, but its body is
  // still returned.
  return response.complete ? response.body : "";
}

std::optional<std::string> SampleOf(const std::string& page, const std::string& metric, const std::string& labels) {
  // The space at the end makes the name match whole: "b " finds "b 0.5" but not "b_total 3".
  const std::string start = metric + (labels.empty() ? "" : "{" + labels + "}") + " ";
  for (std::size_t line = 0; line < page.size();) {
    std::size_t end = page.find('\n', line);
    if (end == std::string::npos) end = page.size();
    // Compared only at the start of a line, so HELP and TYPE lines, which begin with #, never
    // match.
    if (page.compare(line, start.size(), start) == 0)
      return page.substr(line + start.size(), end - line - start.size());
    line = end + 1;
  }
  return std::nullopt;
}

void WriteValue(const std::string& endpoint, std::uint32_t offset, const char* type, std::uint32_t length,
                const std::string& text) {
  // The type must be a name FindType knows, since its result is dereferenced.
  const std::vector<std::uint8_t> bytes = variables::EncodeValue(*variables::FindType(type), length, text);
  client::CSyncClient client;
  client.Connect(endpoint.c_str());
  const HRESULT hr = client.Write(kQuendalNetId, 801, 16416, offset, static_cast<ULONG>(bytes.size()), bytes.data());
  if (hr != S_OK) throw std::runtime_error("the write of " + text + " failed");
}

}  // namespace exporter_test
