#include "common/host_events.h"

#include <atomic>

#include "common/contract_level.h"

namespace velquin {
namespace {

constinit std::atomic<NotifyCallback> hostCallback{nullptr};
// Callbacks running on this thread (a callback's own calls may send events).
constinit thread_local int callbackDepth = 0;

}  // namespace

void keepHostCallback(NotifyCallback callback) {
  if (callback != nullptr) hostCallback.store(callback);
}

void notifyHost(int32_t event, const char *path) {
  NotifyCallback callback = hostCallback.load();
  if (callback == nullptr) return;
  ++callbackDepth;
  callback(event, path);
  --callbackDepth;
}

bool insideHostCallback() { return callbackDepth > 0; }

void notifyHostOfExtension(int32_t event, const char *path) {
  if (extendedContract()) notifyHost(event, path);
}

}  // namespace velquin
