#include "CaStore.h"

#include <openssl/err.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

namespace soap {

namespace {

struct Version {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const Version& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

struct Loaded {
  std::string file, dir;
  Version version;
  X509_STORE* store;  // the cache's reference
};

// As libcurl sets up the stores it makes: a certificate of the file may end a chain, and
// the trusted certificates are looked at before those the server sends.
X509_STORE* Load(const std::string& file, const std::string& dir, std::string& reason) {
  X509_STORE* store = X509_STORE_new();
  if (!store) {
    reason = "out of memory for the certificate store";
    return nullptr;
  }
  ERR_clear_error();
  if (X509_STORE_load_file(store, file.c_str()) != 1) {
    X509_STORE_free(store);
    char detail[256] = "";
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    ERR_clear_error();
    reason = "error setting certificate file: " + file + " (" + detail + ")";
    return nullptr;
  }
  if (!dir.empty()) X509_STORE_load_path(store, dir.c_str());
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
  return store;
}

// The stores of the process. Made at the first https handshake, after OpenSSL's start, so
// it goes at exit before OpenSSL's own clean-up.
struct Cache {
  std::mutex mutex;
  std::vector<Loaded> loaded;

  ~Cache() {
    for (const Loaded& entry : loaded) X509_STORE_free(entry.store);
  }
};

}  // namespace

X509_STORE* SharedCaStore(const std::string& file, const std::string& dir, std::string& reason) {
  static Cache cache;
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) {
    reason = "error setting certificate file: " + file;
    return nullptr;
  }
  const Version version{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto it = cache.loaded.begin(); it != cache.loaded.end(); ++it) {
    if (it->file != file || it->dir != dir) continue;
    if (it->version == version) {
      X509_STORE_up_ref(it->store);
      return it->store;
    }
    X509_STORE_free(it->store);
    cache.loaded.erase(it);
    break;
  }
  X509_STORE* store = Load(file, dir, reason);
  if (!store) return nullptr;
  try {
    cache.loaded.push_back({file, dir, version, store});
  } catch (...) {
    X509_STORE_free(store);
    throw;
  }
  X509_STORE_up_ref(store);
  return store;
}

}  // namespace soap
