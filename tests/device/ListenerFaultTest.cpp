// The device in this process, with faults thrown where its listener admits a connection and
// where it arms its next accept: the connection at hand may be lost, the listener never is,
// and a client that comes next gets its Read answered.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "CurlSession.h"
#include "DeviceMemory.h"
#include "HttpServer.h"
#include "RequestRouter.h"
#include "SoapHandler.h"
#include "SoapRequests.h"
#include "Wsdl.h"

namespace {

using namespace devicetest;

const std::string kPath = "/quendal/service";

// Throws std::bad_alloc the next `count` times it is called.
struct FaultBudget {
  std::shared_ptr<std::atomic<int>> left = std::make_shared<std::atomic<int>>(0);
  std::function<void()> Hook() const {
    return [left = left] {
      if (left->fetch_sub(1) > 0) throw std::bad_alloc();
    };
  }
};

struct FaultRow {
  const char* name;
  bool atAdmit;  // else where the next accept is armed
  int faults;
};

class ListenerFaults : public testing::TestWithParam<FaultRow> {};

TEST_P(ListenerFaults, LosesAtMostTheConnectionAtHandAndAnswersTheNext) {
  const FaultRow& row = GetParam();
  device::DeviceMemory memory;
  const device::SoapHandler soap(memory, kNamespaceBase);
  const device::WsdlDocument wsdl(kNamespaceBase, kPath);
  const device::RequestRouter router(soap, wsdl, kPath);
  FaultBudget budget;
  budget.left->store(row.faults);
  device::ServerConfig config;
  config.port = 0;
  config.quiet = true;
  (row.atAdmit ? config.admitFault : config.armFault) = budget.Hook();
  device::HttpServer server(config, router);
  const std::string url = "http://" + server.Authority() + kPath;
  std::thread serving([&server] { server.Run(); });

  const std::string read = ReadBody("fault", "801", "5", "0", "4");
  int answered = 0;
  // Each fault at admission drops one connection; the arm faults drop none, only delay.
  for (int attempt = 0; attempt < row.faults + 2 && answered == 0; ++attempt) {
    CurlSession session;
    const HttpResult result = session.Perform("POST", url, read);
    if (result.status == 200) ++answered;
  }
  EXPECT_EQ(answered, 1);
  EXPECT_LE(budget.left->load(), 0) << "the faults were never reached";

  server.Stop();
  serving.join();
}

INSTANTIATE_TEST_SUITE_P(Faults, ListenerFaults,
                         testing::Values(FaultRow{"OneAdmit", true, 1}, FaultRow{"ThreeAdmits", true, 3},
                                         FaultRow{"OneArm", false, 1}, FaultRow{"ThreeArms", false, 3}),
                         [](const testing::TestParamInfo<FaultRow>& row) { return std::string(row.param.name); });

}  // namespace
