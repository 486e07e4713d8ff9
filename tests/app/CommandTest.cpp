// Read and Write against quendal-device: the values in their byte layouts, and one "Error"
// box per failure, with nothing requested that the failure should have stopped.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>

#include "DeviceLog.h"
#include "DialogState.h"
#include "QuendalDlg.h"
#include "RawHttp.h"
#include "TestHttpServer.h"

namespace {

using Ops = std::vector<std::string>;
using testsupport::DeviceProcess;

std::string Block(const std::string& boolean, const std::string& integer, const std::string& text) {
  std::string bytes = boolean + integer + text;
  bytes.resize(84, '\0');
  return bytes;
}

// One command on a dialog pointed at dev, with the fields entered first. Records each box
// with the number of requests the device had answered when it opened.
struct CommandRun {
  std::vector<ShownBox> boxes;
  std::vector<std::size_t> requestsAtBox;
  std::vector<int> openBoxesAtBox;
  Fields before{};
  Fields after{};
  Ops operations;  // what the command asked the device
};

CommandRun RunCommand(CQuendalDlg& dlg, const DeviceProcess& dev, int button, const Fields* entered = nullptr) {
  CommandRun run;
  const std::size_t mark = DeviceOperations(dev).size();
  const std::size_t logged = LoggedRequests(dev);
  BoxCloser closer([&](const ShownBox&) {
    // The command waits on the box, so the requests before it are all there is; only
    // their log lines may still be on their way. Take the count once it has held still
    // for a while (bounded: at most two seconds).
    std::size_t count = LoggedRequests(dev) - logged;
    for (int still = 0, waited = 0; still < 4 && waited < 2000; waited += 50) {
      QTest::qWait(50);
      const std::size_t now = LoggedRequests(dev) - logged;
      still = now == count ? still + 1 : 0;
      count = now;
    }
    run.requestsAtBox.push_back(count);
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) open += qobject_cast<QMessageBox*>(w) && w->isVisible();
    run.openBoxesAtBox.push_back(open);
  });
  const std::string url = dev.EndpointUrl();
  dlg.m_pszEndpointUrl = url.c_str();
  RunModal(dlg, [&](QWidget*) {
    if (entered) Enter(dlg, *entered);
    run.before = Shown(dlg);
    Click(dlg, button);
    run.after = Shown(dlg);
  });
  run.boxes = closer.boxes;
  const Ops all = DeviceOperations(dev);
  run.operations.assign(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
  return run;
}

TEST(DialogReadTest, ShowsTheDevicesValuesAndNoBox) {
  const struct {
    std::string memory;
    Fields shown;
  } cases[] = {
      {Block("1", "\x05\x02", "hello"), {true, "517", "hello"}},
      {Block("0", std::string("\0\0", 2), ""), {false, "0", ""}},
      {Block("1", "\xFF\xFF", "Gr\xFC\xDF"), {true, "65535", QString::fromUtf16(u"Grüß")}},
  };
  for (const auto& c : cases) {
    DeviceProcess dev;
    SeedMemory(dev, c.memory);
    CQuendalDlg dlg;
    const Fields typed{!c.shown.boolean, "12", "old"};
    const CommandRun run = RunCommand(dlg, dev, IDC_READ, &typed);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(run.after, c.shown);
    EXPECT_EQ(run.operations, (Ops{"Read 200", "Read 200", "Read 200"}));
  }
}

TEST(DialogReadTest, StopsAtTheFirstFailureWithOneBoxAndControlsUnchanged) {
  const struct {
    const char* what;
    std::vector<std::string> deviceArgs;
    Ops operations;
    BOOL boolean;  // the members after the command
    int integer;
  } cases[] = {
      {"Boolean fails", {"--ports", "802"}, {"Read 500"}, 0, 0},
      {"Integer fails", {"--memory-size", "1"}, {"Read 200", "Read 500"}, 1, 0},
      {"String fails", {"--memory-size", "3"}, {"Read 200", "Read 200", "Read 500"}, 1, 517},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceProcess dev(c.deviceArgs);
    if (c.operations.size() > 1) SeedMemory(dev, std::string("1\x05\x02").substr(0, c.operations.size() == 2 ? 1 : 3));
    CQuendalDlg dlg;
    const Fields typed{false, "42", "keep"};
    const CommandRun run = RunCommand(dlg, dev, IDC_READ, &typed);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Error");
    EXPECT_EQ(run.requestsAtBox, std::vector<std::size_t>{c.operations.size()});
    EXPECT_EQ(run.operations, c.operations) << "nothing requested after the failure";
    EXPECT_EQ(run.after, typed);
    // A read that succeeded before the failure has stored its member, not shown it.
    EXPECT_EQ(dlg.m_bBoolean, c.boolean);
    EXPECT_EQ(dlg.m_nInteger, c.integer);
    EXPECT_TRUE(dlg.m_strString.IsEmpty());
  }
}

TEST(DialogWriteTest, SendsTheThreeValuesInTheirLayouts) {
  const struct {
    Fields entered;
    std::string memory;
    std::size_t boxes;
  } cases[] = {
      {{true, "517", "hello"}, Block("1", "\x05\x02", "hello"), 0},
      {{false, "0", ""}, Block("0", std::string("\0\0", 2), ""), 0},  // an empty String: 81 zero bytes
      {{true, " 65535 ", QString::fromUtf16(u"Grüß €")}, Block("1", "\xFF\xFF", "Gr\xFC\xDF \x80"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered.integer.toStdString());
    DeviceProcess dev;
    SeedMemory(dev, std::string(84, 'x'));
    CQuendalDlg dlg;
    const CommandRun run = RunCommand(dlg, dev, IDC_WRITE, &c.entered);
    ASSERT_EQ(run.boxes.size(), c.boxes);
    for (const ShownBox& box : run.boxes) EXPECT_EQ(box.text, "Error");
    EXPECT_EQ(ReadMemory(dev, 84), c.memory);
    EXPECT_EQ(run.after, c.entered) << "Write leaves the controls as they are";
    EXPECT_EQ(run.operations.size(), 3u - c.boxes);
  }
}

TEST(DialogWriteTest, ThreeFailuresGiveThreeBoxesOneAfterAnother) {
  DeviceProcess dev({"--ports", "802"});
  CQuendalDlg dlg;
  const Fields entered{true, "7", "x"};
  const CommandRun run = RunCommand(dlg, dev, IDC_WRITE, &entered);
  ASSERT_EQ(run.boxes.size(), 3u);
  for (const ShownBox& box : run.boxes) EXPECT_EQ(box.text, "Error");
  // Each box came after its own transfer and alone: the previous one was dismissed.
  EXPECT_EQ(run.requestsAtBox, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(run.openBoxesAtBox, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(run.operations, (Ops{"Write 500", "Write 500", "Write 500"}));
  const char* transfers[] = {"Boolean", "Integer", "String"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string details = run.boxes[i].details.toStdString();
    EXPECT_EQ(
        details.rfind(
            std::string("Reason: unknown port 801\nTransfer: ") + transfers[i] + "\nStatus: E_FAIL (0x80004005)\n", 0),
        0u)
        << details;
  }
}

// The box says "Error" alone; its details say why, then which transfer failed, how and where.
TEST(DialogErrorDetailsTest, NameTheTransferTheStatusTheEndpointAndTheReason) {
  DeviceProcess dev({"--memory-size", "3"});
  SeedMemory(dev, "1\x05\x02");
  const std::string url = dev.EndpointUrl();
  const std::string reason = "Reason: range 3+81 is past the end of memory (3 bytes)\n";
  const struct {
    int button;
    std::string details;
  } cases[] = {
      {IDC_READ, reason + "Transfer: String\nStatus: E_SERVICE_FAULT (0x80006001)\nEndpoint: " + url},
      {IDC_WRITE, reason + "Transfer: String\nStatus: E_FAIL (0x80004005)\nEndpoint: " + url},
  };
  for (const auto& c : cases) {
    CQuendalDlg dlg;
    const Fields entered{true, "517", "text"};
    const CommandRun run = RunCommand(dlg, dev, c.button, &entered);
    ASSERT_EQ(run.boxes.size(), 1u) << c.button;
    EXPECT_EQ(run.boxes[0].text, "Error");
    EXPECT_EQ(run.boxes[0].buttons, QStringList{"OK"});
    EXPECT_EQ(run.boxes[0].details.toStdString(), c.details);
  }
}

TEST(DialogErrorDetailsTest, AFailedConnectGivesLibcurlsReason) {
  const std::string url = testsupport::DeadEndpointUrl();
  for (int button : {IDC_READ, IDC_WRITE}) {
    CQuendalDlg dlg;
    dlg.m_pszEndpointUrl = url.c_str();
    BoxCloser closer;
    RunModal(dlg, [&](QWidget*) { Click(dlg, button); });
    ASSERT_EQ(closer.boxes.size(), 1u);
    EXPECT_EQ(closer.boxes[0].text, "Error");
    const std::string details = closer.boxes[0].details.toStdString();
    EXPECT_EQ(details.rfind("Reason: Failed to connect to 127.0.0.1 port ", 0), 0u) << details;
    const std::string rest = "\nTransfer: Connect\nStatus: SOAP_E_CONNECT_FAILED (0x80006010)\nEndpoint: " + url;
    EXPECT_TRUE(details.ends_with(rest)) << details;
    EXPECT_EQ(std::count(details.begin(), details.end(), '\n'), 3) << details;
  }
}

// A hostile service's faultstring with ESC, CR and a line feed cannot forge a line of the
// details, and the endpoint's password shows neither there nor in the tooltip.
TEST(DialogErrorDetailsTest, EscapeTheReasonAndMaskThePassword) {
  testsupport::TestHttpServer server;
  server.SetDefault(testsupport::HttpReply::Answer(
      500, "text/xml; charset=utf-8",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault><faultcode>soap:Server"
      "</faultcode><faultstring>bad&#27;[2J&#13;&#10;Status: S_OK</faultstring></soap:Fault></soap:Body>"
      "</soap:Envelope>"));
  const std::string url = "http://alice:s3cret@" + server.Url().substr(7);
  const std::string masked = "http://alice:***@" + server.Url().substr(7);
  CQuendalDlg dlg;
  dlg.m_pszEndpointUrl = url.c_str();
  BoxCloser closer;
  QString toolTip;
  RunModal(dlg, [&](QWidget* window) {
    toolTip = window->toolTip();
    Click(dlg, IDC_READ);
  });
  EXPECT_EQ(toolTip.toStdString(), "Endpoint: " + masked);
  ASSERT_EQ(closer.boxes.size(), 1u);
  EXPECT_EQ(closer.boxes[0].details.toStdString(),
            "Reason: bad\\x1b[2J\\x0d\\x0aStatus: S_OK\nTransfer: Boolean\nStatus: E_SERVICE_FAULT (0x80006001)\n"
            "Endpoint: " +
                masked);
  ASSERT_FALSE(server.Requests().empty());
}

// An Integer the device's two bytes cannot hold is refused with the range before anything is
// sent: none of the three is written, and the focus is on the Integer to correct it.
TEST(DialogWriteTest, IntegerOutsideItsRangeIsRefusedAndNothingIsWritten) {
  DeviceProcess dev;
  const std::string seeded(84, 'x');
  SeedMemory(dev, seeded);
  const std::string url = dev.EndpointUrl();
  for (const char* integer : {"65536", "70000", "-1", "2147483647", "-2147483648"}) {
    SCOPED_TRACE(integer);
    CQuendalDlg dlg;
    dlg.m_pszEndpointUrl = url.c_str();
    const Fields entered{true, integer, "not written"};
    BoxCloser closer;
    const std::size_t mark = DeviceOperations(dev).size();
    RunModal(dlg, [&](QWidget* window) {
      Enter(dlg, entered);
      Click(dlg, IDC_WRITE);
      EXPECT_EQ(window->focusWidget(), dlg.GetDlgItem(IDC_INTEGER));
      EXPECT_EQ(Shown(dlg), entered) << "the controls keep what was typed";
    });
    ASSERT_EQ(closer.boxes.size(), 1u);
    EXPECT_EQ(closer.boxes[0].text, "Please enter an integer between 0 and 65535.");
    EXPECT_EQ(closer.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(DeviceOperations(dev).size(), mark) << "no transfer after the prompt";
    EXPECT_EQ(ReadMemory(dev, 84), seeded);
  }
}

TEST(DialogWriteTest, NonIntegerIsRefusedAndNothingIsSent) {
  DeviceProcess dev;
  CQuendalDlg dlg;
  const Fields entered{true, "abc", "typed"};
  QWidget* focus = nullptr;
  BoxCloser closer;
  const std::string url = dev.EndpointUrl();
  dlg.m_pszEndpointUrl = url.c_str();
  const std::size_t mark = DeviceOperations(dev).size();
  RunModal(dlg, [&](QWidget* window) {
    Enter(dlg, entered);
    Click(dlg, IDC_WRITE);
    focus = window->focusWidget();
    EXPECT_EQ(focus, dlg.GetDlgItem(IDC_INTEGER));
  });
  ASSERT_EQ(closer.boxes.size(), 1u);
  EXPECT_EQ(closer.boxes[0].text, "Please enter an integer.");
  EXPECT_EQ(DeviceOperations(dev).size(), mark) << "no transfer after the prompt";
  EXPECT_EQ(dlg.m_bBoolean, 1);
  EXPECT_EQ(dlg.m_strString.Str(), "typed");
  EXPECT_EQ(dlg.m_nInteger, 0);
}

}  // namespace
