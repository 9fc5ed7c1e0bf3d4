#include "common/host_events.h"

#include <atomic>

#include "common/contract_level.h"

namespace velquin {
namespace {

constinit std::atomic<NotifyCallback> hostCallback{nullptr};

}  // namespace

void keepHostCallback(NotifyCallback callback) {
  if (callback != nullptr) hostCallback.store(callback);
}

void notifyHost(int32_t event, const char *path) {
  if (NotifyCallback callback = hostCallback.load()) callback(event, path);
}

void notifyHostOfExtension(int32_t event, const char *path) {
  if (extendedContract()) notifyHost(event, path);
}

}  // namespace velquin
