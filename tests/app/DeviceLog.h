// What quendal-device was asked, from its request log, and its memory, through a client
// of our own.
#pragma once

#include <string>
#include <vector>

#include "DeviceProcess.h"

// The operations and statuses of every SOAP request the device has answered so far
// ("Read 200", "Write 500"), in order. Sends the device a request of its own (GET of the
// WSDL, not counted) and waits for its log line, so that no earlier request is missing.
std::vector<std::string> DeviceOperations(const testsupport::DeviceProcess& dev);
// The number of SOAP requests logged so far, without waiting.
std::size_t LoggedRequests(const testsupport::DeviceProcess& dev);

// Raw bytes of the three variables' block (port 801, index group 16416) from offset 0.
void SeedMemory(const testsupport::DeviceProcess& dev, const std::string& bytes);
std::string ReadMemory(const testsupport::DeviceProcess& dev, unsigned length);
