#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceOptions.h"
#include "QuendalSettings.h"

namespace {

using device::DeviceOptions;
using device::ParseDeviceOptions;
using device::UsageError;

DeviceOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quendal-device");
  return ParseDeviceOptions(static_cast<int>(args.size()), args.data());
}

TEST(DeviceOptionsTest, DefaultsMatchTheBuildSettings) {
  const DeviceOptions options = Parse({});
  EXPECT_EQ("http://127.0.0.1:" + std::to_string(options.listenPort) + options.path, kQuendalEndpointUrl);
  EXPECT_EQ(options.listenHost, "127.0.0.1");
  EXPECT_EQ(options.namespaceBase, kQuendalNamespaceBase);
  EXPECT_EQ(options.ports, (std::set<std::uint32_t>{801}));
  EXPECT_EQ(options.memorySize, 65536u);
  EXPECT_EQ(options.tlsCertFile, "");  // plain http
  EXPECT_EQ(options.tlsKeyFile, "");
}

TEST(DeviceOptionsTest, TakesValuesSeparateOrAfterAnEqualsSign) {
  const DeviceOptions options =
      Parse({"--listen=[::1]:0", "--ports", "801,811", "--memory-size=3", "--threads", "2", "--request-timeout-ms",
             "250", "--quiet", "--path", "/d", "--tls-cert=c.pem", "--tls-key", "k.pem"});
  EXPECT_EQ(options.listenHost, "::1");
  EXPECT_EQ(options.listenPort, 0);
  EXPECT_EQ(options.ports, (std::set<std::uint32_t>{801, 811}));
  EXPECT_EQ(options.memorySize, 3u);
  EXPECT_EQ(options.threads, 2u);
  EXPECT_EQ(options.requestTimeout.count(), 250);
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.path, "/d");
  EXPECT_EQ(options.tlsCertFile, "c.pem");
  EXPECT_EQ(options.tlsKeyFile, "k.pem");
}

TEST(DeviceOptionsTest, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<const char*> args;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--listen", "127.0.0.1"}, "--listen: \"127.0.0.1\" is not HOST:PORT"},
      {{"--listen", "127.0.0.1:65536"}, "--listen: \"65536\" is not a number from 0 to 65535"},
      {{"--ports", "801,"}, "--ports: \"\" is not a number from 0 to 4294967295"},
      {{"--threads", "0"}, "--threads: \"0\" is not a number from 1 to 64"},
      {{"--memory-size"}, "--memory-size needs a value"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      // Only options spelled out in full, one a word, and no "--" to end them.
      {{"--lis", "127.0.0.1:0"}, "unknown option \"--lis\""},
      {{"--thr=2"}, "unknown option \"--thr\""},
      {{"-qh"}, "unknown option \"-qh\""},
      {{"--", "--quiet"}, "unknown option \"--\""},
      {{"serve"}, "unknown option \"serve\""},
      {{"--path", "relative"}, "--path: \"relative\" is not an absolute path without query"},
      // https needs both files.
      {{"--tls-cert", "c.pem"}, "--tls-cert needs --tls-key"},
      {{"--tls-key", "k.pem"}, "--tls-key needs --tls-cert"},
      {{"--tls-cert=", "--tls-key", "k.pem"}, "--tls-cert: must not be empty"},
  };
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      ADD_FAILURE() << c.message << ": no error";
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
