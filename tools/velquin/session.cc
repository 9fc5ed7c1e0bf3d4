#include "session.h"

#include <cstdint>
#include <cstdlib>

#include "config.h"
#include "console.h"
#include "errors.h"

namespace velquin::tool {

Session::Session(const GlobalOptions &options, NotifyCallback callback)
    : configPath_(resolveConfig(options.configPath)) {
  checkConfigBeforeInit(configPath_);
  ResultCode result = VelquinInit(configPath_.c_str(), callback);
  if (result != 0) fail(kExitFramework, "{}", explainInitFailure(result, configPath_));
  SupportedMediaTypes *types = GetSupportedMediaTypes();
  if (types != nullptr) {
    mediaTypes_ = MediaTypes(types->audioList, types->videoList, types->imageList, types->textList);
    std::free(types);
  }
}

Session::~Session() { VelquinTerminate(); }

ArgumentVector::ArgumentVector(std::vector<std::string> paths) : paths_(std::move(paths)) {
  slots_.push_back(reinterpret_cast<CommandArguments>(static_cast<intptr_t>(paths_.size())));
  for (const std::string &path : paths_) slots_.push_back(const_cast<char *>(path.c_str()));
}

}  // namespace velquin::tool
