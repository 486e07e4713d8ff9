/*
 * Tests how the device's command line becomes a DeviceOptions value. The tests pass option words
 * to Parse, which puts a program name in front and calls ParseDeviceOptions; they then compare
 * fields of the result, or the text of the UsageError thrown for bad input. The block cap is
 * checked one step later, on the layout that LayoutFor derives from parsed options. No state is
 * shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceOptions.h"
#include "QuendalSettings.h"

namespace {

using device::DeviceOptions;
using device::ParseDeviceOptions;
using device::UsageError;

// Takes the vector by value because it inserts the program name that occupies argv[0]; the count
// passed on includes it. Unlike the argv of main, this array has no null pointer after its last
// element, so the parser has to stop at the count.
DeviceOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quendal-device");
  return ParseDeviceOptions(static_cast<int>(args.size()), args.data());
}

TEST(DeviceOptionsTest, DefaultsMatchTheBuildSettings) {
  const DeviceOptions options = Parse({});
  // Joins the default port and path into a URL, so changing either default without the build
  // setting fails here. The host is a literal in this expression, which is why listenHost gets its
  // own check.
  EXPECT_EQ("http://127.0.0.1:" + std::to_string(options.listenPort) + options.path, kQuendalEndpointUrl);
  EXPECT_EQ(options.listenHost, "127.0.0.1");
  EXPECT_EQ(options.namespaceBase, kQuendalNamespaceBase);
  EXPECT_EQ(options.ports, (std::set<std::uint32_t>{801}));
  EXPECT_EQ(options.memorySize, 65536u);
  EXPECT_EQ(options.tlsCertFile, "");  // plain http
  EXPECT_EQ(options.tlsKeyFile, "");
  EXPECT_EQ(options.publicUrl, "");  // the WSDL names the listen address
}

TEST(DeviceOptionsTest, TakesValuesSeparateOrAfterAnEqualsSign) {
  // The IPv6 address contains colons itself, so the port is what follows the bracket, and the
  // brackets are not kept in listenHost. Port 0 is accepted. --quiet stands directly before --path
  // to show that a flag does not swallow the next word as its value.
  const DeviceOptions options = Parse({"--listen=[::1]:0", "--ports", "801,811", "--memory-size=3", "--threads", "2",
                                       "--request-timeout-ms", "250", "--quiet", "--path", "/d", "--tls-cert=c.pem",
                                       "--tls-key", "k.pem", "--public-url=https://[::1]:8443/x"});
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
  EXPECT_EQ(options.publicUrl, "https://[::1]:8443/x");
}

TEST(DeviceOptionsTest, TakesWhatTheDevicePlaysAndItsStateFile) {
  const DeviceOptions none = Parse({});
  EXPECT_FALSE(none.faults.PlaysAny());
  EXPECT_FALSE(none.seeded);
  EXPECT_EQ(none.stateFile, "");

  // The three rates add up to exactly 1, the largest sum that is not refused. They are also exact
  // in binary (0.25 + 0.5 + 0.25), so comparing the doubles with EXPECT_EQ is sound.
  const DeviceOptions options =
      Parse({"--latency-ms", "300:40", "--fault-rate", "0.25", "--drop-rate=0.5", "--http-error-rate", "0.25", "--seed",
             "18446744073709551615", "--state", "mem.state", "--state-interval-ms", "50"});
  EXPECT_EQ(options.faults.latency.count(), 300);
  EXPECT_EQ(options.faults.jitter.count(), 40);
  EXPECT_EQ(options.faults.fault, 0.25);
  EXPECT_EQ(options.faults.drop, 0.5);
  EXPECT_EQ(options.faults.httpError, 0.25);
  // The largest unsigned 64-bit value: parsing through a signed type or a double would not
  // preserve it.
  EXPECT_EQ(options.faults.seed, UINT64_MAX);
  EXPECT_TRUE(options.seeded);
  EXPECT_EQ(options.stateFile, "mem.state");
  EXPECT_EQ(options.stateInterval.count(), 50);

  // The memory of bodies in flight, at both ends of its range and by default.
  EXPECT_EQ(none.bodyMemory, std::size_t{128} << 20);
  EXPECT_EQ(Parse({"--body-memory", "1"}).bodyMemory, 1u);
  // The largest accepted value; one more, 4294967296, is a row in the usage error table below.
  EXPECT_EQ(Parse({"--body-memory=4294967295"}).bodyMemory, 4294967295u);

  // Without a colon the whole value is the latency and the jitter stays 0. Latency alone, with no
  // rate set, is enough for PlaysAny.
  const DeviceOptions latencyOnly = Parse({"--latency-ms=20"});
  EXPECT_EQ(latencyOnly.faults.latency.count(), 20);
  EXPECT_EQ(latencyOnly.faults.jitter.count(), 0);
  EXPECT_TRUE(latencyOnly.faults.PlaysAny());
}

// The block cap: by default what fits in 256 MiB, at most 4096; --max-blocks replaces it.
TEST(DeviceOptionsTest, CapsTheMemoryBlocksByBudgetOrByOption) {
  // With the default 65536-byte blocks both limits meet: 256 MiB / 64 KiB = 4096.
  EXPECT_EQ(device::LayoutFor(Parse({})).maxBlocks, 4096u);
  // Here the budget decides: 256 MiB / 1 MiB = 256 blocks.
  EXPECT_EQ(device::LayoutFor(Parse({"--memory-size", "1048576"})).maxBlocks, 256u);
  EXPECT_EQ(device::LayoutFor(Parse({"--max-blocks", "3"})).maxBlocks, 3u);
  // 10000 blocks of 1 MiB exceed both the budget and 4096, so an explicit cap is not clamped by
  // either.
  EXPECT_EQ(device::LayoutFor(Parse({"--max-blocks=10000", "--memory-size", "1048576"})).maxBlocks, 10000u);
  // 0 means that no limit was given; it cannot be confused with a user's value, since
  // --max-connections 0 is refused.
  EXPECT_EQ(Parse({}).maxConnections, 0u);  // from the descriptor limit
  EXPECT_EQ(Parse({"--max-connections", "50"}).maxConnections, 50u);
}

TEST(DeviceOptionsTest, UsageErrorsSayWhatIsWrong) {
  // Each row pairs a command line with the complete error text. The quoted part is the piece that
  // failed, not always the whole value: "801," reports the empty item after the comma, and a bad
  // port is quoted without its host.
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
      {{"--public-url", "plc.example"}, "--public-url: \"plc.example\" is not an http:// or https:// URL"},
      {{"--public-url", "ftp://plc.example"}, "--public-url: \"ftp://plc.example\" is not an http:// or https:// URL"},
      {{"--public-url", "http:///soap"}, "--public-url: \"http:///soap\" has no plain host[:port]"},
      {{"--public-url", "http://a\"b/"}, "--public-url: \"http://a\"b/\" has no plain host[:port]"},
      {{"--public-url", "http://plc/soap?wsdl"},
       "--public-url: \"http://plc/soap?wsdl\" must have no query, fragment, space or control character"},
      {{"--public-url", "http://plc/a b"},
       "--public-url: \"http://plc/a b\" must have no query, fragment, space or control character"},
      // https needs both files.
      {{"--tls-cert", "c.pem"}, "--tls-cert needs --tls-key"},
      {{"--tls-key", "k.pem"}, "--tls-key needs --tls-cert"},
      {{"--tls-cert=", "--tls-key", "k.pem"}, "--tls-cert: must not be empty"},
      // Played faults: probabilities from 0 to 1 that share one draw.
      {{"--fault-rate", "1.5"}, "--fault-rate: \"1.5\" is not a probability from 0 to 1"},
      {{"--drop-rate", "-0.1"}, "--drop-rate: \"-0.1\" is not a probability from 0 to 1"},
      {{"--http-error-rate", "0.5x"}, "--http-error-rate: \"0.5x\" is not a probability from 0 to 1"},
      {{"--fault-rate", "nan"}, "--fault-rate: \"nan\" is not a probability from 0 to 1"},
      {{"--fault-rate", "0.6", "--drop-rate", "0.5"},
       "--fault-rate, --drop-rate and --http-error-rate add up to more than 1"},
      {{"--latency-ms", "10:"}, "--latency-ms: \"\" is not a number from 0 to 3600000"},
      {{"--latency-ms", "-5"}, "--latency-ms: \"-5\" is not a number from 0 to 3600000"},
      {{"--seed", "x"}, "--seed: \"x\" is not an unsigned 64-bit number"},
      {{"--state="}, "--state: must not be empty"},
      {{"--state-interval-ms", "0"}, "--state-interval-ms: \"0\" is not a number from 1 to 3600000"},
      {{"--max-connections", "0"}, "--max-connections: \"0\" is not a number from 1 to 1000000"},
      {{"--max-blocks", "0"}, "--max-blocks: \"0\" is not a number from 1 to 1048576"},
      {{"--body-memory", "0"}, "--body-memory: \"0\" is not a number from 1 to 4294967295"},
      {{"--body-memory", "4294967296"}, "--body-memory: \"4294967296\" is not a number from 1 to 4294967295"},
  };
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      // Reached only when Parse accepted the bad input. The failure is not fatal, so the remaining
      // rows still run.
      ADD_FAILURE() << c.message << ": no error";
    } catch (const UsageError& e) {
      // Compares the whole text, so rewording a message in the parser means changing its row too.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
