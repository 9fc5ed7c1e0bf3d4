#include "video_extractor/media_input.h"

namespace velquin::video {

int MediaInput::interrupt(void *self) { return static_cast<MediaInput *>(self)->pastDeadline() ? 1 : 0; }

std::unique_ptr<MediaInput> MediaInput::open(const std::string &path, Clock::duration budget) {
  std::unique_ptr<MediaInput> input(new MediaInput());
  input->deadline_ = Clock::now() + budget;
  AVFormatContext *context = avformat_alloc_context();
  if (context == nullptr) return nullptr;
  context->interrupt_callback = {&MediaInput::interrupt, input.get()};
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;  // it freed the context
  input->context_.reset(context);
  if (avformat_find_stream_info(context, nullptr) < 0 || input->pastDeadline()) return nullptr;
  return input;
}

}  // namespace velquin::video
