#include "TestCertificates.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "ChildProcess.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// A fresh private folder under $TMPDIR (default /tmp).
std::string MakeTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quendal-certs-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
  return pattern;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

class Openssl {
 public:
  explicit Openssl(std::string dir) : m_program(TestCertificates::OpensslPath()), m_dir(std::move(dir)) {
    if (m_program.empty()) throw std::runtime_error("no openssl command on PATH (Debian package openssl)");
  }

  void Run(std::vector<std::string> args) const {
    const ProcessResult result = RunProcess(m_program, args, std::chrono::seconds(20));
    if (result.exitCode != 0) {
      std::string command = "openssl";
      for (const auto& arg : args) command += " " + arg;
      throw std::runtime_error(command + " failed (exit code " + std::to_string(result.exitCode) + "): " + result.err);
    }
  }

  // A new key and a certificate signing request for it.
  void Request(const std::string& name, const std::string& subject) const {
    Run({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         Path(name + ".key"), "-out", Path(name + ".csr"), "-subj", subject});
  }

  // The request of name signed by the CA into certificate, valid for days (negative: it
  // ended before it began).
  TestCertificates::Pair Sign(const std::string& name, const std::string& certificate, const std::string& altNames,
                              int days, int serial) const {
    WriteText(Path(certificate + ".ext"),
              "subjectAltName=" + altNames + "\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n");
    Run({"x509", "-req", "-in", Path(name + ".csr"), "-CA", Path("ca.pem"), "-CAkey", Path("ca.key"), "-set_serial",
         std::to_string(serial), "-days", std::to_string(days), "-extfile", Path(certificate + ".ext"), "-out",
         Path(certificate + ".pem")});
    return {Path(certificate + ".pem"), Path(name + ".key")};
  }

  std::string Path(const std::string& file) const { return m_dir + "/" + file; }

 private:
  std::string m_program;
  std::string m_dir;
};

constexpr const char* kServerNames = "IP:127.0.0.1,DNS:localhost";

}  // namespace

std::string TestCertificates::OpensslPath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, colon - start) + "/openssl";
    if (colon > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

TestCertificates::TestCertificates() : m_dir(MakeTempDir()) {
  try {
    const Openssl openssl(m_dir);
    m_caFile = openssl.Path("ca.pem");
    openssl.Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 openssl.Path("ca.key"), "-out", m_caFile, "-days", "2", "-subj", "/CN=Quendal Test CA", "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    openssl.Request("server", "/CN=localhost");
    m_server = openssl.Sign("server", "server", kServerNames, 2, 2);
    // The same key signed again: only the validity differs.
    m_expired = openssl.Sign("server", "expired", kServerNames, -1, 3);
    openssl.Request("wrong-host", "/CN=wrong-host.example");
    m_wrongHost = openssl.Sign("wrong-host", "wrong-host", "DNS:wrong-host.example", 2, 4);
    m_selfSigned = {openssl.Path("self-signed.pem"), openssl.Path("self-signed.key")};
    openssl.Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 m_selfSigned.key, "-out", m_selfSigned.cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                 std::string("subjectAltName=") + kServerNames});
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
    throw;
  }
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  fs::remove_all(m_dir, ignored);
}

}  // namespace testsupport
