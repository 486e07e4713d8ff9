#include "TlsTrust.h"

#include <openssl/ssl.h>

#include <exception>
#include <utility>

#include "CaStore.h"

namespace soap {

namespace {

std::string DefaultOf(CURL* curl, CURLINFO what) {
  char* text = nullptr;
  if (curl_easy_getinfo(curl, what, &text) != CURLE_OK || !text) return {};
  return text;
}

}  // namespace

TlsTrust::TlsTrust(CURL* curl) : m_curl(curl) {
  // A CA file given later replaces the bundle file the handle reads; the directory of the
  // system's certificates is then named explicitly, so that both are trusted.
  m_defaultCaInfo = DefaultOf(m_curl, CURLINFO_CAINFO);
  m_defaultCaPath = DefaultOf(m_curl, CURLINFO_CAPATH);
  if (m_defaultCaPath.empty()) m_defaultCaPath = "/etc/ssl/certs";
}

HRESULT TlsTrust::SetCaFile(std::string file) {
  if (file.find('\0') != std::string::npos) return E_INVALIDARG;
  if (file.empty()) {
    curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_defaultCaInfo.empty() ? nullptr : m_defaultCaInfo.c_str());
    curl_easy_setopt(m_curl, CURLOPT_CAPATH, m_defaultCaPath.c_str());
  } else {
    // libcurl loads nothing itself; each connection's context gets the shared store (ApplyTo).
    curl_easy_setopt(m_curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_CAPATH, nullptr);
  }
  m_caFile = std::move(file);
  return S_OK;
}

CURLcode TlsTrust::ApplyTo(void* sslContext) noexcept {
  if (m_caFile.empty()) return CURLE_OK;
  try {
    X509_STORE* store = SharedCaStore(m_caFile, m_defaultCaPath, m_failure);
    if (!store) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    X509_STORE_free(store);
    return CURLE_OK;
  } catch (const std::exception&) {
    m_failure = "out of memory for the certificate store";
    return CURLE_OUT_OF_MEMORY;
  }
}

void TlsTrust::SetVerify(bool on) noexcept {
  curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, on ? 1L : 0L);
  curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, on ? 2L : 0L);
  m_verify = on;
}

}  // namespace soap
